#pragma once

// A sound server and a speech-dispatcher of a test's own: the daemon speaks into the null sink "room" of a
// PrivateSoundServer, apart from the test environment's PulseAudio and speech-dispatcher, which other
// tests share (a test that speaks there holds the others for as long as its speech plays, and Qt cancels
// all of that daemon's speech whenever a read-aloud engine goes). `useInThisProcess` points this
// process's read-aloud engines (SPEECHD_ADDRESS), its libpulse clients (PULSE_SERVER: flite's sound
// output, the read-aloud engine's look at the sound server) and the programs it starts (spd-say, pactl)
// at them until the object goes. `sound()` stalls and resumes the sound server.
//
// SinkListener records what plays into that sink (its monitor) and tells how loud it was.

#include "support/private_sound_server.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <optional>

namespace test_support {

class PrivateSpeechServer {
 public:
  PrivateSpeechServer();  // starts both; see up()
  ~PrivateSpeechServer();
  PrivateSpeechServer(const PrivateSpeechServer&) = delete;
  PrivateSpeechServer& operator=(const PrivateSpeechServer&) = delete;

  // Whether pulseaudio, pactl and speech-dispatcher are installed (else the tests skip).
  static bool installed();

  bool up() const { return up_; }
  PrivateSoundServer& sound() { return sound_; }
  // The daemon's address as libspeechd takes it ("unix_socket:<path>").
  QByteArray address() const;

  void useInThisProcess();

  // Ends the daemon at once (SIGKILL, as a crash would), and starts it again on the same socket.
  bool killDaemon();
  bool startAgain();

 private:
  bool startDaemon();
  void stopDaemon();

  PrivateSoundServer sound_;
  bool up_ = false;
  std::optional<EnvGuard> pointed_;
};

// Records the monitor of the sink "room" of `server` from its construction on (with parec).
class SinkListener {
 public:
  explicit SinkListener(const PrivateSoundServer& server);
  ~SinkListener();
  SinkListener(const SinkListener&) = delete;
  SinkListener& operator=(const SinkListener&) = delete;

  bool started() const { return process_.state() == QProcess::Running; }
  // Forgets what was heard so far.
  void reset();
  // The loudest sample heard since the last reset (0 to 32768), and for how long sound above `floor` was
  // heard (from its first to its last piece of 10 ms), in milliseconds of the recording.
  int peak() const { return peak_; }
  qint64 loudSpanMs() const;
  // Whether anything above `floor` was heard since the last reset.
  bool heard() const { return firstLoudMs_ >= 0; }

  // What counts as sound: espeak-ng's speech peaks above 10,000, the null sink's silence is 0.
  static constexpr int kFloor = 1000;

 private:
  void read();

  QProcess process_;
  QByteArray pending_;
  qint64 samples_ = 0;  // since the last reset
  int peak_ = 0;
  qint64 firstLoudMs_ = -1;
  qint64 lastLoudMs_ = -1;
};

}  // namespace test_support
