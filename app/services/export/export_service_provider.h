#pragma once

// The exports of this run: over the transcript repository, with speakers shown in the interface
// language and files handed to the share port of `sharePortProvider`.

#include "core/rx/rx.h"
#include "data/database_providers.h"
#include "platform/platform_providers.h"
#include "services/export/export_service.h"
#include "services/speech/speakers/speaker_labels.h"

#include <memory>

extern const rx::Provider<std::shared_ptr<ExportService>> exportServiceProvider;
