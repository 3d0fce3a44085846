/*
 * Leaves construction to createSharedAudioImporter, so no concrete importer class is named here.
 */
#include "features/shell/shared_audio_importer.h"

const rx::Provider<std::shared_ptr<SharedAudioImporter>> sharedAudioImporterProvider(
    "sharedAudioImporterProvider", [](rx::Ref& ref) { return createSharedAudioImporter(ref); });
