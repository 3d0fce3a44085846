#pragma once

#include <QString>

#include <chrono>
#include <memory>

class AudioPlayer;

// The audio playback back end (libmpv). Start-up names it and initialises it before any player exists.
namespace AudioPlaybackBackend {

// The title every media player of the back end carries ("Tallowin").
void setDisplayName(const QString& name);
QString displayName();

// Prepares the process for libmpv, which parses numbers with the C library and requires the "C" numeric
// locale (the GUI toolkit sets the user's locale when it starts). Safe to call more than once.
void initialise();
bool isInitialised();

// A new player of the back end (libmpv, loaded on first use). Without libmpv the player exists but every
// load fails with the reason.
std::unique_ptr<AudioPlayer> createPlayer();
// A player for reading a file's duration: it plays into no sound output, so it never waits for the sound
// server.
std::unique_ptr<AudioPlayer> createSilentPlayer();

// Waits up to `bound` for released players to close (a player closes on a thread of its own); one that
// waits for a sound server that does not answer is left behind, so the program can end.
void finish(std::chrono::milliseconds bound);

}  // namespace AudioPlaybackBackend
