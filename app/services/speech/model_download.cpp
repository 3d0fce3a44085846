#include "services/speech/model_download.h"

#include "services/speech/live_stt_plain_file_open.h"

#include "services/net/http_client.h"
#include "services/speech/live_stt_model.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <QCoroSignal>

#include <filesystem>

#include <fcntl.h>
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

bool writeModelFileInPlace(const QString& target, const QByteArray& body) {
  const QString partPath = target + QStringLiteral(".part");
  QFile part;
  // Opened as a download's ".part" file is: a link is not followed, and a file with a second name (a hard
  // link to another file) is refused before anything is written.
#if defined(Q_OS_WIN)
  const int fd = liveSttOpenPlainFile(partPath, _O_WRONLY | _O_TRUNC, true);
#else
  const int fd = liveSttOpenPlainFile(partPath, O_WRONLY | O_TRUNC, true);
#endif
  bool written = fd >= 0 && part.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) &&
                 part.write(body) == body.size() && part.flush();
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

