/*
 * Finds or downloads the speaker model and hands back a path together with whether the worker must
 * check it again. `obtain` first asks whether the root is shared: if so, choosing and downloading
 * are left to obtainSharedModelFile. Otherwise the file in the folder is hashed in the background
 * and downloaded only when it is absent or differs. Standard exceptions on the way end as a logged
 * empty result.
 */
#include "services/speech/models/speaker_model_file.h"

#include "core/background_call.h"
#include "core/log_categories.h"
#include "platform/preference_keys.h"
#include "platform/preference_store.h"
#include "services/net/stored_web_address.h"
#include "services/speech/models/live_stt_file_digest.h"
#include "services/speech/models/model_download.h"
#include "services/storage/app_data_dir.h"

#include <QDir>

QUrl SpeakerModelFile::defaultSource() {
  return QUrl(QStringLiteral("https://github.com/k2-fsa/sherpa-onnx/releases/download/speaker-recongition-models/") +
              QLatin1String(kFileName));
}

QUrl SpeakerModelFile::loadSource(const PreferenceStore& store) {
  return storedWebAddress(store, preference_keys::kSpeakerModelUrl, defaultSource());
}

// The digest is put in lower case because `obtain` compares it as text with the computed one,
// where "AB" and "ab" would differ.
SpeakerModelFile::SpeakerModelFile(QString modelRoot, QUrl source, QString expectedSha256,
                                   SpeakerModelDownloadOptions options)
    : root_(modelRoot),
      folder_(QDir(modelRoot).filePath(QLatin1String(kFolderName))),
      source_(std::move(source)),
      expectedSha256_(expectedSha256.toLower()),
      options_(options) {}

QString SpeakerModelFile::path() const { return QDir(folder_).filePath(QLatin1String(kFileName)); }

QCoro::Task<std::optional<SpeakerModelFile::Obtained>> SpeakerModelFile::obtain() const {
  ModelFileSource source;
  source.url = source_;
  source.limits = {options_.timeout, options_.maxBodyBytes};
  source.sha256 = expectedSha256_.toLatin1();
  source.category = lcSpeaker;
  source.logPrefix = QStringLiteral("[speaker]");
  try {
    if (AppDataDir::isSharedModelRoot(root_)) {
      QCoro::Task<std::optional<QString>> obtaining =
          obtainSharedModelFile(std::move(source), root_, QLatin1String(kFolderName), QLatin1String(kFileName));
      const std::optional<QString> shared = co_await std::move(obtaining);
      if (!shared) co_return std::nullopt;
      // The flag is true for the root's copy and for the account's own alike, as both come from
      // the shared root.
      co_return Obtained{*shared, true};
    }
    const QString target = path();
    // The file there is used when its digest is the expected one, read through the one reader of model files.
    auto look = [folder = folder_, target, expected = source.sha256]() -> std::optional<bool> {
      // The look has three outcomes: none when the folder cannot be made, which ends the attempt
      // without a download; false when the file cannot be opened or has another digest; true when
      // it can be used as it is.
      if (!QDir().mkpath(folder)) return std::nullopt;
      model_trust::ModelFileReader reader = model_trust::ModelFileReader::open(target, false);
      return reader.isOpen() && !expected.isEmpty() && liveSttSha256Of(reader) == expected;
    };
    QCoro::Task<std::optional<bool>> looking = background::run(std::move(look));
    const std::optional<bool> present = co_await std::move(looking);
    if (!present) co_return std::nullopt;
    if (*present) co_return Obtained{target, false};
    // `source` may be moved from here because the look took its own copy of the digest.
    QCoro::Task<bool> downloading = downloadCheckedModelFile(std::move(source), target);
    if (!co_await std::move(downloading)) co_return std::nullopt;
    co_return Obtained{target, false};
  } catch (const std::exception& error) {
    qCWarning(lcSpeaker).noquote() << "[speaker] model unavailable:" << error.what();
    co_return std::nullopt;
  }
}
