#pragma once

// Whether the sound server answers: a PulseAudio client (PipeWire's PulseAudio server too) connects and
// waits until the server has taken it, for at most `bound`. A server that hangs (stopped, or stuck after a
// resume from sleep) leaves the connection unanswered: false. No sound server at all (or a build without
// libpulse) is nothing to wait for: true. Blocks the calling thread for up to `bound`.

#include <chrono>

namespace sound_server {

bool answers(std::chrono::milliseconds bound);

}  // namespace sound_server
