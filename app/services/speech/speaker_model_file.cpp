/*
 * Provides the verified speaker model file, downloading it when no matching copy is present. A
 * shared model root and a private one take different paths to find an existing file, but both fall
 * through to the same download, digest check and write. File reading, hashing and writing run on a
 * background thread, and failures are logged or returned as none instead of being thrown to the
 * caller.
 */
#include "services/speech/speaker_model_file.h"

#include "core/background_call.h"
#include "core/log_categories.h"
#include "platform/preference_keys.h"
#include "platform/preference_store.h"
#include "services/net/stored_web_address.h"
#include "services/speech/live_stt_shared_file_choice.h"
#include "services/speech/model_download.h"
#include "services/storage/app_data_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace {

// The lower-case hexadecimal SHA-256 of a file's whole content; empty when it cannot be read.
QString fileSha256(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // A read that stops early counts as unreadable, so the digest of a partial file is never
  // returned.
  if (!hash.addData(&file)) return {};
  return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

QUrl SpeakerModelFile::defaultSource() {
  return QUrl(QStringLiteral("https://github.com/k2-fsa/sherpa-onnx/releases/download/speaker-recongition-models/") +
              QLatin1String(kFileName));
}

QUrl SpeakerModelFile::loadSource(const PreferenceStore& store) {
  return storedWebAddress(store, preference_keys::kSpeakerModelUrl, defaultSource());
}

// The expected digest is lowered because toHex() gives lower-case digits and the comparisons are
// exact.
SpeakerModelFile::SpeakerModelFile(QString modelRoot, QUrl source, QString expectedSha256,
                                   SpeakerModelDownloadOptions options)
    : root_(modelRoot),
      folder_(QDir(modelRoot).filePath(QLatin1String(kFolderName))),
      source_(std::move(source)),
      expectedSha256_(expectedSha256.toLower()),
      options_(options) {}

QString SpeakerModelFile::path() const { return QDir(folder_).filePath(QLatin1String(kFileName)); }

// The coroutine reads source_ and options_ after its first suspension, so the object must stay
// alive until the task has finished. The background work uses copies only.
QCoro::Task<std::optional<SpeakerModelFile::Obtained>> SpeakerModelFile::obtain() const {
  QString target = path();
  const QString expected = expectedSha256_;
  const bool shared = AppDataDir::isSharedModelRoot(root_);
  try {
    // In a shared root the choice has three outcomes: a usable file is returned as it is, a
    // failure ends the attempt without a download, and otherwise the download goes to the target
    // the choice names.
    if (shared) {
      auto choose = [root = root_, expected] {
        return liveSttChooseSharedFile(root, QLatin1String(kFolderName), QLatin1String(kFileName), 0, expected.toLatin1());
      };
      const LiveSttSharedFileChoice choice = co_await background::run(std::move(choose));
      if (choice.usable) co_return Obtained{*choice.usable, true};
      if (choice.failure) {
        qCWarning(lcSpeaker).noquote() << "[speaker] no model may be loaded:" << choice.failure->what();
        co_return std::nullopt;
      }
      target = choice.ownTarget;
    } else {
      if (!QDir().mkpath(folder_)) co_return std::nullopt;
      auto digestOfFile = [target] { return QFile::exists(target) ? fileSha256(target) : QString(); };
      const QString present = co_await background::run(std::move(digestOfFile));
      // A file that is absent, unreadable or has another digest is not an error; it leads to a
      // download to the same path.
      if (!present.isEmpty() && present == expected) co_return Obtained{target, false};
    }

    QCoro::Task<std::optional<QByteArray>> download = downloadModelBody(
        source_, {options_.timeout, options_.maxBodyBytes}, lcSpeaker, QStringLiteral("[speaker] model download"));
    std::optional<QByteArray> body = co_await std::move(download);
    if (!body) co_return std::nullopt;
    auto verifyAndWrite = [target, expected, body = std::move(*body)] {
      const QString digest = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
      // The digest is checked on the bytes in memory before anything is written, so a wrong body
      // never replaces the file at the target.
      if (digest != expected) return false;
      return writeModelFileInPlace(target, body);
    };
    const bool written = co_await background::run(std::move(verifyAndWrite));
    if (!written) {
      qCWarning(lcSpeaker).noquote() << "[speaker] downloaded model refused: digest mismatch or not writable";
      co_return std::nullopt;
    }
    co_return Obtained{target, shared};
  } catch (const std::exception& error) {
    qCWarning(lcSpeaker).noquote() << "[speaker] model unavailable:" << error.what();
    co_return std::nullopt;
  }
}
