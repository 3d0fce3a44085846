#pragma once

// Whether the sound server answers: a PulseAudio client (PipeWire's PulseAudio server too) connects and
// waits until the server has taken it. A server that hangs (stopped, or stuck after a resume from sleep)
// leaves the connection unanswered. No sound server at all (or a build without libpulse) is nothing to
// wait for: it counts as answering.
//
// One look holds one connection for as long as it waits. A server that hangs keeps the connections it has
// not taken in a short queue (a stopped PulseAudio holds six) and refuses every further client at once,
// so a look that gave up and connected again would soon fill it: then the speech service's own sound
// for the text waiting to be read would be refused instead of waiting with it, and so would the look.

#include <chrono>
#include <functional>

namespace sound_server {

// Connects once and tells `report` what the server does: false once `silentAfter` has passed without an
// answer (the connection goes on waiting), true once the server has taken the client or refused it.
// Returns after reporting true, once `wanted` answers false (asked about every 100 ms), or when libpulse's
// loop fails. Blocks the calling thread meanwhile.
void watch(std::chrono::milliseconds silentAfter, const std::function<bool()>& wanted,
           const std::function<void(bool answers)>& report);

}  // namespace sound_server
