#pragma once

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

class PreferenceStore;

struct SpeakerModelDownloadOptions {
  // The whole download, redirects included.
  std::chrono::milliseconds timeout = std::chrono::seconds(180);
  // A larger body is not the model: the transfer is broken off.
  qint64 maxBodyBytes = 64 * 1024 * 1024;
};

// The CAM++ speaker model in the folder "speaker_models" under the model root: used when the SHA-256
// digest of its content is the expected one, else downloaded once (one GET, redirects to https followed
// without any credential), written to this account's ".part" file beside it, checked there by its digest
// and renamed into place (downloadCheckedModelFile). A file whose digest does not match is never used and
// stays as it is until a good download replaces it.
class SpeakerModelFile {
 public:
  static constexpr char kFolderName[] = "speaker_models";
  static constexpr char kFileName[] = "3dspeaker_speech_campplus_sv_zh-cn_16k-common.onnx";
  // The digest of the published model file (28,281,138 bytes). A constant of the program: no stored
  // value can make the application load another file.
  static constexpr char kExpectedSha256[] = "f682b514c05d947ee3fa91cd6ec6c5c7543479a128373fa29b1faedccd21fd11";

  // The sherpa-onnx project's public release of speaker models.
  static QUrl defaultSource();

  // The address stored under preference_keys::kSpeakerModelUrl; a missing or blank value, or one that is
  // not an http(s) address with a host, gives the default. Failures of the store reach the caller.
  static QUrl loadSource(const PreferenceStore& store);

  SpeakerModelFile(QString modelRoot, QUrl source, QString expectedSha256, SpeakerModelDownloadOptions options = {});

  QString path() const;

  // A verified model file to load, and whether it lies in a model root other accounts can write
  // (AppDataDir::isSharedModelRoot; the worker then checks the rule again before it loads it).
  struct Obtained {
    QString path;
    bool onlyTrusted = false;
  };

  // The path of a verified model file, downloading it when needed; none when there is no such file
  // afterwards. Never fails. In a model root other accounts can write, the root's copy is used only when
  // it meets the rule of live_stt/model_file_trust.h and has the expected digest (hashed through the
  // reader that checked it, once per process), else this account's own copy in its own folder there,
  // downloaded and checked before it takes its name (obtainSharedModelFile).
  QCoro::Task<std::optional<Obtained>> obtain() const;

 private:
  QString root_;
  QString folder_;
  QUrl source_;
  QString expectedSha256_;
  SpeakerModelDownloadOptions options_;
};
