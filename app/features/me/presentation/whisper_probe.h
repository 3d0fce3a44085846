#pragma once

#include "services/speech/cloud/whisper_probe_result.h"

#include <QCoroTask>
#include <QString>

namespace whisper_probe {

// The connection test of the self-hosted Whisper server at `address` (trimmed; the default address when
// blank), used by the address dialog and by the test row. An address that is not http or https with a
// host gives a failed result with `enterValidUrl`, before any request. Otherwise a client of its own on
// that address probes "/health", then "/", and is closed on every way out; network outcomes are results.
QCoro::Task<WhisperProbeResult> _probeWhisperLargeV3(QString address);

}  // namespace whisper_probe
