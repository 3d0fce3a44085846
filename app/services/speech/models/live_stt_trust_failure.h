#pragma once

// What the student is told when a model file or folder does not meet the rule of
// live_stt/model_file_trust.h.

#include "services/speech/models/live_stt_download_error.h"

#include "live_stt/model_file_trust.h"

// The failure for a model file or folder that does not meet the rule (`check`): what the student is told.
LiveSttDownloadError liveSttTrustFailure(const model_trust::PathCheck& check);
