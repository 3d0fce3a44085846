/*
 * Adapts the importer interface to the audio_import functions, handing each result or exception on
 * to the awaiting caller unchanged.
 */
#pragma once

#include "features/shell/shared_audio_importer.h"
#include "models/audio_import.h"

// The app shell's audio import over the container's database, data root and players.
class RecordingAudioImporter final : public SharedAudioImporter {
 public:
  explicit RecordingAudioImporter(rx::ProviderContainer& container) : container_(container) {}

  // Taking the strings by value lets the coroutine frame own them before they are moved on.
  QCoro::Task<std::optional<qint64>> importAudioFile(QString fileName, QString sourcePath) override {
    QCoro::Task<std::optional<qint64>> import =
        audio_import::importAudioFile(container_, std::move(fileName), std::move(sourcePath));
    co_return co_await std::move(import);
  }
  QCoro::Task<std::vector<qint64>> importInboxAudioFiles() override {
    co_return co_await audio_import::importInboxAudioFiles();
  }

 private:
  // Held by reference, so the container must outlive this importer.
  rx::ProviderContainer& container_;
};
