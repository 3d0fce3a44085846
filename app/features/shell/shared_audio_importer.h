#pragma once

#include "core/rx/rx.h"

#include <QCoroTask>
#include <QString>

#include <memory>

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

// The importer of this build: the audio import (models/audio_import.h) over the container.
std::shared_ptr<SharedAudioImporter> createSharedAudioImporter(rx::Ref& ref);

extern const rx::Provider<std::shared_ptr<SharedAudioImporter>> sharedAudioImporterProvider;
