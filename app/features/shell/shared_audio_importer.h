#pragma once

#include "core/app_error.h"
#include "core/rx/rx.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

// The audio import as the app shell uses it for files handed over by other apps.
class SharedAudioImporter {
 public:
  virtual ~SharedAudioImporter() = default;

  // Copies the file into the data root and creates its recording; the new recording's id, or nothing when
  // there is no workspace or no user yet. Fails when the file cannot be read or stored.
  virtual QCoro::Task<std::optional<qint64>> importAudioFile(QString fileName, QString sourcePath) = 0;
  // Files waiting in the platform's share inbox; this platform has none, so the list is empty.
  virtual QCoro::Task<std::vector<qint64>> importInboxAudioFiles() = 0;
};

// Raised while the application has no audio import to hand a shared file to.
class AudioImportUnavailableError : public AppError {
 public:
  AudioImportUnavailableError() : AppError("audio import is not available in this build") {}
};

// The importer of this build: the inbox is empty on this platform; the import of one file fails (and the
// shell reports it) until the audio import joins the application.
class UnavailableAudioImporter final : public SharedAudioImporter {
 public:
  QCoro::Task<std::optional<qint64>> importAudioFile(QString, QString) override {
    throw AudioImportUnavailableError();
    co_return std::nullopt;
  }
  QCoro::Task<std::vector<qint64>> importInboxAudioFiles() override { co_return std::vector<qint64>(); }
};

inline const rx::Provider<std::shared_ptr<SharedAudioImporter>> sharedAudioImporterProvider(
    "sharedAudioImporterProvider",
    [](rx::Ref&) -> std::shared_ptr<SharedAudioImporter> { return std::make_shared<UnavailableAudioImporter>(); });
