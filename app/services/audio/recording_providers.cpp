#include "services/audio/recording_providers.h"

#include "core/log_categories.h"
#include "data/database_providers.h"
#include "platform/platform_providers.h"
#include "platform/preference_store.h"
#include "services/speech/cloud/live_pcm_windows.h"
#include "services/speech/models/live_stt_model.h"

#include "platform/recorder/system_audio_recorder.h"

#include <QStandardPaths>

namespace {

// Holds the service until its disposal has finished; that is at once unless a window writer is still
// writing.
QCoro::Task<void> disposeAndRelease(std::shared_ptr<RecordingService> service) { co_await service->dispose(); }

}  // namespace

std::shared_ptr<RecordingService> createRecordingService(rx::Ref& ref, std::unique_ptr<AudioRecorder> recorder) {
  RecordingService::Options options;
  std::shared_ptr<DataRoot> root = ref.watch(dataRootProvider);
  options.dataRoot = [root] { return root->path(); };
  // A cloud session's windows: the meter's model comes from the address stored at the capture's start.
  const std::shared_ptr<PreferenceStore> store = ref.read(preferenceStoreProvider);
  options.windowWriterFactory = LivePcmWindows::factory([store] {
    SileroVadMeterOptions meter;
    try {
      meter.source = LiveSttModelSources::load(*store).vad;
    } catch (const std::exception& error) {
      qCWarning(lcRecording).noquote() << "[recording] the voice-activity model address cannot be read:"
                                       << error.what();
      meter.source = LiveSttModelSources::defaults().vad;
    }
    return meter;
  });
  if (!recorder) recorder = createSystemAudioRecorder();
  auto service = std::make_shared<RecordingService>(std::move(recorder), std::move(options));
  ref.onDispose([service] { disposeAndRelease(service); });
  return service;
}

const rx::Provider<std::shared_ptr<RecordingService>> recordingServiceProvider(
    "recordingServiceProvider", [](rx::Ref& ref) { return createRecordingService(ref); });
