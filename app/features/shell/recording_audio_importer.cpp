/*
 * Binds the shell's importer interface to RecordingAudioImporter, over the ref's container.
 */
#include "features/shell/recording_audio_importer.h"

std::shared_ptr<SharedAudioImporter> createSharedAudioImporter(rx::Ref& ref) {
  return std::make_shared<RecordingAudioImporter>(ref.container());
}
