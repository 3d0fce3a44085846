#pragma once

// The virtual microphones of the test environment's private PulseAudio (scripts/with-test-env.sh):
// "tallowin_pipe_mic" plays exactly the bytes written to a FIFO, "tallowin_live_mic" (the default
// source) runs continuously and hears whatever plays into the sink "tallowin_sink". Tests in several
// processes share them, so a test holds PulseMicLock while it uses either microphone or plays sound
// into that sink (the default output). A test that plays or speaks for seconds without these microphones
// takes a sound server (and speech-dispatcher) of its own instead (private_sound_server.h,
// private_speech_server.h), so that it runs beside the others instead of holding them.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

namespace test_support {

// True when the environment's PulseAudio is up.
bool testPulseAvailable();

inline QByteArray pipeMicDeviceId() { return QByteArrayLiteral("tallowin_pipe_mic"); }
// Name it: Qt 6.4 did not mark PulseAudio's default source here and took the first one (the pipe).
inline QByteArray liveMicDeviceId() { return QByteArrayLiteral("tallowin_live_mic"); }

class PulseMicLock {
 public:
  PulseMicLock();  // waits for other processes to finish with the pipe microphone
  ~PulseMicLock();
  PulseMicLock(const PulseMicLock&) = delete;
  PulseMicLock& operator=(const PulseMicLock&) = delete;

  // How fast `feed` writes: as fast as the sound server reads the FIFO (which is faster than time
  // passes), or one 100 ms piece each 100 ms, as a microphone hears a speaker.
  enum class Pace { asFastAsRead, realTime };

  // Writes `pcm` (app PCM) into the FIFO on a thread of its own, in pieces of 100 ms; the thread is
  // joined by the lock's destructor or by `waitFed`.
  void feed(QByteArray pcm, Pace pace = Pace::asFastAsRead);
  void waitFed();
  // Whether a feed is still writing (the event loop can run meanwhile, unlike in `waitFed`).
  bool feeding() const { return feeding_; }

 private:
  int lockFd_ = -1;
  std::thread feeder_;
  std::atomic<bool> feeding_ = false;
};

}  // namespace test_support
