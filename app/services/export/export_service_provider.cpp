/*
 * Builds the export service from the watched transcript repository and share port, with a plain
 * function as its speaker labeller.
 */
#include "services/export/export_service_provider.h"

const rx::Provider<std::shared_ptr<ExportService>> exportServiceProvider(
    "exportServiceProvider", [](rx::Ref& ref) {
      return std::make_shared<ExportService>(ref.watch(transcriptRepositoryProvider), &SpeakerLabels::localized,
                                             ref.watch(sharePortProvider));
    });
