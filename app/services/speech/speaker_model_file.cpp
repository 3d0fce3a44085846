#include "services/speech/speaker_model_file.h"

#include "core/background_call.h"
#include "core/log_categories.h"
#include "platform/preference_keys.h"
#include "platform/preference_store.h"
#include "services/net/http_client.h"
#include "services/speech/live_stt_model.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <QCoroSignal>

#include <filesystem>
#include <memory>

#if defined(Q_OS_WIN)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The lower-case hexadecimal SHA-256 of a file's whole content; empty when it cannot be read.
QString fileSha256(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return {};
  return QString::fromLatin1(hash.result().toHex());
}

// Writes the body to "<target>.part", flushed to disk, and renames it over the target. On failure the
// ".part" file is removed and the target stays as it was.
bool writeInPlace(const QString& target, const QByteArray& body) {
  const QString partPath = target + QStringLiteral(".part");
  QFile part(partPath);
  bool written = part.open(QIODevice::WriteOnly | QIODevice::Truncate) && part.write(body) == body.size() &&
                 part.flush();
#if defined(Q_OS_WIN)
  written = written && _commit(part.handle()) == 0;
#else
  written = written && ::fsync(part.handle()) == 0;
#endif
  part.close();
  std::error_code error;
  if (written) std::filesystem::rename(partPath.toStdU16String(), target.toStdU16String(), error);
  if (!written || error) {
    QFile::remove(partPath);
    return false;
  }
  return true;
}

// Deletes a Qt object on the next turn of the event loop: the download's objects may still be inside
// one of their own signals when the coroutine that owns them ends.
struct DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};

// One GET of `url`, following permitted redirects by hand; the body of a 200 answer, or none.
QCoro::Task<std::optional<QByteArray>> fetch(QUrl url, SpeakerModelDownloadOptions options) {
  // Released on every way out, which closes the client's connections.
  std::unique_ptr<QNetworkAccessManager, DeleteLater> client(createHttpClient());
  std::unique_ptr<QTimer, DeleteLater> deadline(new QTimer());
  deadline->setSingleShot(true);
  deadline->start(options.timeout);
  bool timedOut = false;
  for (int redirects = 0;; ++redirects) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt would otherwise ask for gzip and inflate it, and the cap would count the wrong bytes.
    request.setRawHeader("Accept-Encoding", "identity");
    std::unique_ptr<QNetworkReply, DeleteLater> reply(client->get(request));
    QNetworkReply* raw = reply.get();
    QByteArray body;
    bool tooLarge = false;
    const auto take = [&] {
      if (!raw->isOpen()) return;  // aborted
      body += raw->readAll();
      if (body.size() > options.maxBodyBytes && !tooLarge) {
        tooLarge = true;
        raw->abort();
      }
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [&] {
      const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
      if (length.isValid() && length.toLongLong() > options.maxBodyBytes && !tooLarge) {
        tooLarge = true;
        raw->abort();
      }
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, take);
    QObject::connect(deadline.get(), &QTimer::timeout, raw, [&] {
      timedOut = true;
      raw->abort();
    });
    if (!raw->isFinished()) co_await qCoro(raw, &QNetworkReply::finished);
    // The handlers above refer to this frame: none of them may run once it is gone.
    QObject::disconnect(raw, nullptr, raw, nullptr);
    QObject::disconnect(deadline.get(), nullptr, raw, nullptr);
    if (!tooLarge) take();
    if (timedOut || tooLarge) {
      qCWarning(lcSpeaker).noquote() << "[speaker] model download" << (timedOut ? "timed out" : "too large");
      co_return std::nullopt;
    }
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (isRedirect(status)) {
      const QUrl target = url.resolved(raw->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
      if (redirects >= LiveSttModel::kMaxRedirects || !liveSttRedirectAllowed(url, target)) {
        qCWarning(lcSpeaker).noquote() << "[speaker] model download: redirect refused";
        co_return std::nullopt;
      }
      url = target;
      continue;
    }
    if (raw->error() != QNetworkReply::NoError || status != 200) {
      qCWarning(lcSpeaker).noquote() << "[speaker] model download failed: HTTP" << status << "network error"
                                     << raw->error();
      co_return std::nullopt;
    }
    co_return body;
  }
}

}  // namespace

QUrl SpeakerModelFile::defaultSource() {
  return QUrl(QStringLiteral("https://github.com/k2-fsa/sherpa-onnx/releases/download/speaker-recongition-models/") +
              QLatin1String(kFileName));
}

QUrl SpeakerModelFile::loadSource(const PreferenceStore& store) {
  const QString text =
      store.getString(QString::fromLatin1(preference_keys::kSpeakerModelUrl)).value_or(QString()).trimmed();
  if (text.isEmpty()) return defaultSource();
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  const bool web = scheme == QLatin1String("https") || scheme == QLatin1String("http");
  return url.isValid() && web && !url.host().isEmpty() ? url : defaultSource();
}

SpeakerModelFile::SpeakerModelFile(QString modelRoot, QUrl source, QString expectedSha256,
                                   SpeakerModelDownloadOptions options)
    : folder_(QDir(modelRoot).filePath(QLatin1String(kFolderName))),
      source_(std::move(source)),
      expectedSha256_(expectedSha256.toLower()),
      options_(options) {}

QString SpeakerModelFile::path() const { return QDir(folder_).filePath(QLatin1String(kFileName)); }

QCoro::Task<std::optional<QString>> SpeakerModelFile::obtain() const {
  const QString target = path();
  const QString expected = expectedSha256_;
  try {
    if (!QDir().mkpath(folder_)) co_return std::nullopt;
    auto digestOfFile = [target] { return QFile::exists(target) ? fileSha256(target) : QString(); };
    const QString present = co_await background::run(std::move(digestOfFile));
    if (!present.isEmpty() && present == expected) co_return target;

    std::optional<QByteArray> body = co_await fetch(source_, options_);
    if (!body) co_return std::nullopt;
    auto verifyAndWrite = [target, expected, body = std::move(*body)] {
      const QString digest = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
      if (digest != expected) return false;
      return writeInPlace(target, body);
    };
    const bool written = co_await background::run(std::move(verifyAndWrite));
    if (!written) {
      qCWarning(lcSpeaker).noquote() << "[speaker] downloaded model refused: digest mismatch or not writable";
      co_return std::nullopt;
    }
    co_return target;
  } catch (const std::exception& error) {
    qCWarning(lcSpeaker).noquote() << "[speaker] model unavailable:" << error.what();
    co_return std::nullopt;
  }
}
