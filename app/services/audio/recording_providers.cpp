#include "services/audio/recording_providers.h"

#include "data/database_providers.h"

#include "platform/recorder/qt_audio_recorder.h"

#include <QStandardPaths>

namespace {

// Holds the service until its disposal has finished; that is at once unless a window writer is still
// writing.
QCoro::Task<void> disposeAndRelease(std::shared_ptr<RecordingService> service) { co_await service->dispose(); }

}  // namespace

std::shared_ptr<RecordingService> createRecordingService(rx::Ref& ref) {
  RecordingService::Options options;
  std::shared_ptr<DataRoot> root = ref.watch(dataRootProvider);
  options.dataRoot = [root] { return root->path(); };
  auto service = std::make_shared<RecordingService>(std::make_unique<QtAudioRecorder>(), std::move(options));
  ref.onDispose([service] { disposeAndRelease(service); });
  return service;
}
