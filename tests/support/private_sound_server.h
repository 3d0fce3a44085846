#pragma once

// A PulseAudio of a test's own in a runtime folder of its own, apart from the test environment's one that
// other tests share, so that a test may strip it of its sources, stall its microphone or kill it:
//  - "room_mic": a source recording the null sink "room" (a live input that runs continuously), the
//    default source;
//  - "pipe_mic": a pipe source that delivers exactly the bytes written to `fifoPath()`, and nothing
//    while nobody writes;
//  - "room.monitor": the monitor of the null sink "room", which is where sound played on this server
//    goes (its speakers).
// `stall` stops the server's process (SIGSTOP: a server that hangs, connections stay open and nothing
// answers) and `resume` continues it; the destructor continues a stalled server before ending it.
// `kill` ends the server as `pulseaudio --kill` does (a crash or a restart of the sound server) and
// `start` starts it again with the same sources, as scripts/with-test-env.sh starts one. `useInThisProcess`
// points this process's libpulse clients at it until the server object goes.

#include "support/env_guard.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace test_support {

class PrivateSoundServer {
 public:
  PrivateSoundServer();  // starts the server; see up()
  ~PrivateSoundServer();
  PrivateSoundServer(const PrivateSoundServer&) = delete;
  PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

  // Whether pulseaudio is installed (else the tests of a server of their own skip).
  static bool installed();

  bool up() const { return up_; }
  QString address() const;
  QString runtimeFolder() const { return runtime_.path(); }
  QString fifoPath() const { return runtime_.filePath(QStringLiteral("pipe_mic.fifo")); }

  bool start();
  bool kill();
  // The server's process id (from its pid file); 0 when unknown.
  qint64 pid() const;
  bool stall();
  bool resume();
  // Runs pactl against this server; its output, none when it failed.
  std::optional<QString> pactl(const QStringList& arguments) const;
  // Unloads every module that gives a source (the pipe source, the null sink, the remapped monitor).
  bool unloadSources();
  // Unloads the microphones, the pipe source and "room_mic", and leaves the null sink "room" with its
  // monitor: a machine whose only microphone went, where what the speakers play is still a source.
  bool unloadMicrophones();
  // Plays a 440 Hz sine into the null sink "room" (the speakers) from now on, until the sources are
  // unloaded or the server stops.
  bool playTone();
  // Loads the sources again, `defaultSource` the default one.
  bool loadSources(const QString& defaultSource = QStringLiteral("room_mic"));

  // Points PULSE_SERVER of this process at the server (restored by the destructor).
  void useInThisProcess();

 private:
  int run(const QString& program, const QStringList& arguments, QString* output = nullptr) const;

  QTemporaryDir runtime_;
  bool up_ = false;
  std::optional<EnvGuard> pointed_;
  bool stalled_ = false;
};

}  // namespace test_support
