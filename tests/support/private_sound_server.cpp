/*
 * Runs a PulseAudio daemon whose socket, pid file, log and state lie in a temporary folder, and
 * controls it through the pulseaudio and pactl programs. Both go through run, which sets up the
 * environment that leads them to this folder instead of the shared server. start launches the
 * daemon, polls it with pactl until it answers and then loads the sources. stall and resume bypass
 * these programs and signal the process named in the pid file. A stalled server has to be resumed
 * before pactl can get an answer or kill can end it.
 */
#include "support/private_sound_server.h"

#include "support/await.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <csignal>

using namespace std::chrono_literals;

namespace test_support {

PrivateSoundServer::PrivateSoundServer() {
  if (runtime_.isValid() && installed()) start();
}

PrivateSoundServer::~PrivateSoundServer() {
  // A stopped process does not act on a termination request until it is continued, so resume has
  // to come before kill. The temporary folder goes after this body, with the members, so the pid
  // file can still be found here.
  resume();
  kill();
}

bool PrivateSoundServer::installed() {
  return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() &&
         !QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty();
}

QString PrivateSoundServer::address() const {
  // PulseAudio puts its socket at pulse/native below XDG_RUNTIME_DIR, so this path has to agree
  // with the folder that run sets there.
  return QStringLiteral("unix:") + runtime_.filePath(QStringLiteral("pulse/native"));
}

bool PrivateSoundServer::start() {
  if (up_) return true;
  // With -D the command returns while the daemon goes on in the background. -n skips the default
  // startup script, so the daemon begins with just the module named here, and the idle time of -1
  // keeps it running without clients.
  const int code = run(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--log-level=info"),
                        QStringLiteral("--log-target=file:") + runtime_.filePath(QStringLiteral("pulse.log")),
                        QStringLiteral("--load=module-native-protocol-unix")});
  if (code != 0) return false;
  for (int i = 0; i < 100 && !up_; ++i) {
    up_ = pactl({QStringLiteral("info")}).has_value();
    // The condition never holds, so this is a plain pause. 100 tries of 50 ms give the server
    // about 5 s, plus the time the pactl calls take.
    if (!up_) waitUntil([] { return false; }, 50ms);
  }
  // Modules end with the server process, so each new daemon needs its sources loaded again.
  return up_ && loadSources();
}

bool PrivateSoundServer::kill() {
  if (!up_) return false;
  // Cleared whatever the command returns, so a later start launches a daemon instead of returning
  // early.
  up_ = false;
  return run(QStringLiteral("pulseaudio"), {QStringLiteral("--kill")}) == 0;
}

qint64 PrivateSoundServer::pid() const {
  QFile file(runtime_.filePath(QStringLiteral("pulse/pid")));
  if (!file.open(QIODevice::ReadOnly)) return 0;
  // Text that is not a number converts to 0, the same answer as for a missing file.
  return QString::fromLatin1(file.readAll()).trimmed().toLongLong();
}

bool PrivateSoundServer::stall() {
  const qint64 process = pid();
  // The check for a positive id matters: the system call takes 0 as the caller's whole process
  // group and negative ids as other groups.
  if (!up_ || process <= 0 || ::kill(static_cast<pid_t>(process), SIGSTOP) != 0) return false;
  stalled_ = true;
  return true;
}

bool PrivateSoundServer::resume() {
  if (!stalled_) return true;
  stalled_ = false;
  const qint64 process = pid();
  return process > 0 && ::kill(static_cast<pid_t>(process), SIGCONT) == 0;
}

std::optional<QString> PrivateSoundServer::pactl(const QStringList& arguments) const {
  QString output;
  // run takes PULSE_SERVER out of the environment, so the server is named here. A command that
  // succeeds without printing gives an empty string, not nullopt.
  if (run(QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + address()} + arguments, &output) != 0) {
    return std::nullopt;
  }
  return output;
}

bool PrivateSoundServer::unloadSources() {
  bool ok = true;
  for (const QString& module : {QStringLiteral("module-remap-source"), QStringLiteral("module-null-sink"),
                                QStringLiteral("module-pipe-source")}) {
    // pactl stands left of the && so that the remaining modules are still unloaded after one has
    // failed.
    ok = pactl({QStringLiteral("unload-module"), module}).has_value() && ok;
  }
  return ok;
}

bool PrivateSoundServer::unloadMicrophones() {
  bool ok = true;
  for (const QString& module : {QStringLiteral("module-remap-source"), QStringLiteral("module-pipe-source")}) {
    ok = pactl({QStringLiteral("unload-module"), module}).has_value() && ok;
  }
  return ok;
}

bool PrivateSoundServer::playTone() {
  return pactl({QStringLiteral("load-module"), QStringLiteral("module-sine"), QStringLiteral("sink=room"),
                QStringLiteral("frequency=440")})
      .has_value();
}

bool PrivateSoundServer::loadSources(const QString& defaultSource) {
  // The order matters: room.monitor exists once the null sink is loaded, and the default source
  // must exist before it is chosen. The first failure ends the chain and leaves the modules loaded
  // before it in place.
  return pactl({QStringLiteral("load-module"), QStringLiteral("module-pipe-source"), QStringLiteral("source_name=pipe_mic"),
                QStringLiteral("file=") + fifoPath(), QStringLiteral("format=s16le"), QStringLiteral("rate=16000"),
                QStringLiteral("channels=1")})
             .has_value() &&
         pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=room")})
             .has_value() &&
         pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"), QStringLiteral("master=room.monitor"),
                QStringLiteral("source_name=room_mic")})
             .has_value() &&
         pactl({QStringLiteral("set-default-source"), defaultSource}).has_value();
}

void PrivateSoundServer::useInThisProcess() {
  // Restored when the server goes; a second call keeps what was there before the first.
  pointed_.reset();
  pointed_.emplace("PULSE_SERVER", address().toLocal8Bit());
}

int PrivateSoundServer::run(const QString& program, const QStringList& arguments, QString* output) const {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  // What the server keeps between its runs (the inputs module-stream-restore remembers for streams) stays
  // with this server, not in the home folder that every test and run shares.
  environment.insert(QStringLiteral("PULSE_STATE_PATH"), runtime_.filePath(QStringLiteral("state")));
  // useInThisProcess sets this variable for the test process, and children would inherit it.
  environment.remove(QStringLiteral("PULSE_SERVER"));
  // The environment's server holds PulseAudio's name on the session bus; this one keeps off the bus.
  environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  // -1 stands for a program that did not start, crashed or took longer than 10 s. Otherwise the
  // caller gets the exit code, and the output even when that code is not 0.
  if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit) return -1;
  if (output) *output = QString::fromUtf8(process.readAllStandardOutput());
  return process.exitCode();
}

}  // namespace test_support
