#pragma once

// The sound server's own answer to "which input is the default", asked at the moment it is needed.
//
// Qt 6.4's PulseAudio backend marks none of its inputs as the default one, so
// QMediaDevices::defaultAudioInput() gives the first input it lists, whichever the server's default is
// (measured with two sources, the default being the second). The recorder therefore asks the server.

#include <QByteArray>

#include <chrono>
#include <optional>

// The name of the PulseAudio server's default source (also served by PipeWire's PulseAudio server): on
// PulseAudio, Qt's id of that input. None when the build has no libpulse, no server answers within
// `timeout`, or it names none. Blocking: run it off the UI thread.
std::optional<QByteArray> soundServerDefaultInput(std::chrono::milliseconds timeout);
