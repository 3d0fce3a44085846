#include "services/speech/models/model_download.h"

#include "core/background_call.h"
#include "services/net/http_client.h"
#include "services/speech/models/live_stt_file_digest.h"
#include "services/speech/models/live_stt_file_download.h"
#include "services/speech/models/live_stt_file_placement.h"
#include "services/speech/models/live_stt_file_stamp.h"
#include "services/speech/models/live_stt_model.h"
#include "services/speech/models/live_stt_plain_file_open.h"
#include "services/speech/models/live_stt_shared_file_choice.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <QCoroSignal>

#include <filesystem>

#include <fcntl.h>
#include <memory>
#include <string>

#if defined(Q_OS_WIN)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// A model file is written by this account alone and read by every one, whatever the umask: the rule of
// model files (live_stt/model_file_trust.h) refuses one its group or others may write.
constexpr int kModelFileMode = 0644;

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Deletes a Qt object on the next turn of the event loop: the download's objects may still be inside
// one of their own signals when the coroutine that owns them ends.
struct DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};

}  // namespace

QCoro::Task<std::optional<QByteArray>> downloadModelBody(QUrl url, ModelDownloadLimits options,
                                                         const QLoggingCategory& (*category)(), QString logPrefix) {
  // Released on every way out, which closes the client's connections.
  std::unique_ptr<QNetworkAccessManager, DeleteLater> client(createHttpClient());
  auto roots = trustedRootsKnown(*client);
  co_await std::move(roots);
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
      if (!raw->isOpen() || tooLarge) return;  // aborted
      if (!appendWithinCap(body, raw->readAll(), options.maxBodyBytes)) {
        tooLarge = true;
        raw->abort();
      }
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [&] {
      if (announcesBodyAbove(*raw, options.maxBodyBytes) && !tooLarge) {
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
      qCWarning(category).noquote() << logPrefix << (timedOut ? "timed out" : "too large");
      co_return std::nullopt;
    }
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (isRedirect(status)) {
      const QUrl target = url.resolved(raw->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
      if (redirects >= LiveSttModel::kMaxRedirects || !liveSttRedirectAllowed(url, target)) {
        qCWarning(category).noquote() << logPrefix + QStringLiteral(": redirect refused");
        co_return std::nullopt;
      }
      url = target;
      continue;
    }
    if (raw->error() != QNetworkReply::NoError || status != 200) {
      qCWarning(category).noquote() << logPrefix + QStringLiteral(" failed: HTTP") << status << "network error"
                                   << raw->error();
      co_return std::nullopt;
    }
    co_return body;
  }
}

bool writeModelPartFile(const QString& part, const QByteArray& body) {
  QFile file;
  // Opened as a download's ".part" file is: a link is not followed, and a file with a second name (a hard
  // link to another file) is refused before anything is written.
#if defined(Q_OS_WIN)
  const int fd = liveSttOpenPlainFile(part, _O_WRONLY | _O_TRUNC, true, kModelFileMode);
#else
  const int fd = liveSttOpenPlainFile(part, O_WRONLY | O_TRUNC, true, kModelFileMode);
#endif
  bool written = fd >= 0 && file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) &&
                 file.write(body) == body.size() && file.flush();
#if defined(Q_OS_WIN)
  written = written && _commit(file.handle()) == 0;
#else
  written = written && ::fsync(file.handle()) == 0;
#endif
  file.close();
  if (!written) QFile::remove(part);
  return written;
}

bool writeModelFileInPlace(const QString& target, const QByteArray& body) {
  const QString partPath = target + QStringLiteral(".part");
  if (!writeModelPartFile(partPath, body)) return false;
  std::error_code error;
  std::filesystem::rename(partPath.toStdU16String(), target.toStdU16String(), error);
  if (error) {
    QFile::remove(partPath);
    return false;
  }
  return true;
}

QCoro::Task<bool> downloadCheckedModelFile(ModelFileSource source, QString target) {
  QCoro::Task<std::optional<QByteArray>> download = downloadModelBody(
      source.url, source.limits, source.category, source.logPrefix + QStringLiteral(" model download"));
  std::optional<QByteArray> body = co_await std::move(download);
  if (!body) co_return false;
  // With no published size the digest alone decides: the size the file is held to is the body's.
  const LiveSttPublishedFile published{source.bytes > 0 ? source.bytes : body->size(), source.sha256};
  const QString part = live_stt_download::partOf(target, true);
  // A file already under the name (one that may not be used: damaged, or refused by the rule) gives way
  // only to a body that is the published file, which the placement checks once more as it places it.
  auto write = [part, target, published, body = std::move(*body)] {
    if (!writeModelPartFile(part, body)) return false;
    if (liveSttFileStamp(target)) {
      model_trust::ModelFileReader reader = model_trust::ModelFileReader::open(part, false);
      if (reader.isOpen() && reader.size() == published.bytes &&
          liveSttSha256Of(reader) == published.sha256.toLower()) {
        QFile::remove(target);
      }
    }
    return true;
  };
  if (!co_await background::run(std::move(write))) {
    qCWarning(source.category).noquote() << source.logPrefix << "the downloaded model cannot be written to" << part;
    co_return false;
  }
  std::string refused;
  try {
    QCoro::Task<void> placing =
        live_stt_download::placeVerifiedFile(published, LiveSttSourceKind::fixedRevision, QString(), target);
    co_await std::move(placing);
  } catch (const LiveSttDownloadError& error) {
    refused = error.what();
  }
  if (!refused.empty()) {
    qCWarning(source.category).noquote() << source.logPrefix
                                         << "the downloaded model was refused:" << QString::fromStdString(refused);
    co_return false;
  }
  co_return true;
}

QCoro::Task<std::optional<QString>> obtainSharedModelFile(ModelFileSource source, QString root, QString folder,
                                                          QString file) {
  if (source.sha256.isEmpty()) {
    qCWarning(source.category).noquote() << source.logPrefix << "nothing published to check the model against";
    co_return std::nullopt;
  }
  auto choose = [root, folder, file, bytes = source.bytes, sha256 = source.sha256] {
    return liveSttChooseSharedFile(root, folder, file, bytes, sha256);
  };
  QCoro::Task<LiveSttSharedFileChoice> choosing = background::run(std::move(choose));
  const LiveSttSharedFileChoice choice = co_await std::move(choosing);
  if (choice.usable) co_return *choice.usable;
  if (choice.failure) {
    qCWarning(source.category).noquote() << source.logPrefix << "no model may be loaded:" << choice.failure->what();
    co_return std::nullopt;
  }
  QCoro::Task<bool> downloading = downloadCheckedModelFile(std::move(source), choice.ownTarget);
  if (!co_await std::move(downloading)) co_return std::nullopt;
  co_return choice.ownTarget;
}
