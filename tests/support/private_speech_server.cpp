/*
 * Runs a speech-dispatcher daemon that plays into a private sound server, and measures what is
 * heard there. The daemon's socket and pid file lie in the sound server's runtime folder, and the
 * functions that end the daemon find it through that pid file. SinkListener has parec record the
 * monitor of the sink "room" and cuts the stream into pieces of 10 ms. From these it keeps the
 * loudest sample and the times of the first and last loud piece, counted in samples received and
 * not by a clock.
 */
#include "support/private_speech_server.h"

#include "support/await.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QtEndian>

#include <csignal>
#include <cstdlib>

using namespace std::chrono_literals;

namespace test_support {

namespace {

QString socketPath(const PrivateSoundServer& sound) { return sound.runtimeFolder() + QStringLiteral("/speechd.sock"); }
QString pidPath(const PrivateSoundServer& sound) { return sound.runtimeFolder() + QStringLiteral("/speechd.pid"); }

qint64 daemonPid(const PrivateSoundServer& sound) {
  QFile file(pidPath(sound));
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return QString::fromLatin1(file.readAll()).trimmed().toLongLong();
}

}  // namespace

PrivateSpeechServer::PrivateSpeechServer() {
  if (!installed() || !sound_.up()) return;
  up_ = startDaemon();
}

PrivateSpeechServer::~PrivateSpeechServer() {
  // The daemon ends its output modules, which may wait for a stalled sound server.
  sound_.resume();
  // sound_ is destroyed after this body, so the daemon ends while its sound server still runs.
  stopDaemon();
}

bool PrivateSpeechServer::installed() {
  return PrivateSoundServer::installed() &&
         !QStandardPaths::findExecutable(QStringLiteral("speech-dispatcher")).isEmpty() &&
         !QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty();
}

QByteArray PrivateSpeechServer::address() const {
  return "unix_socket:" + QFile::encodeName(socketPath(sound_));
}

void PrivateSpeechServer::useInThisProcess() {
  sound_.useInThisProcess();
  // Restored when the server goes; a second call keeps what was there before the first.
  pointed_.reset();
  pointed_.emplace("SPEECHD_ADDRESS", address());
}

bool PrivateSpeechServer::startDaemon() {
  QProcess daemon;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The daemon hands its environment on to its output modules, which is how their sound reaches
  // this server.
  environment.insert(QStringLiteral("PULSE_SERVER"), sound_.address());
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), sound_.runtimeFolder());
  environment.remove(QStringLiteral("SPEECHD_ADDRESS"));
  daemon.setProcessEnvironment(environment);
  // -d returns once the daemon listens; -t 0 keeps it until it is ended, not only while it has clients.
  daemon.start(QStringLiteral("speech-dispatcher"),
               {QStringLiteral("-d"), QStringLiteral("-t"), QStringLiteral("0"), QStringLiteral("-c"),
                QStringLiteral("unix_socket"), QStringLiteral("-S"), socketPath(sound_), QStringLiteral("-P"),
                pidPath(sound_), QStringLiteral("-L"), sound_.runtimeFolder()});
  if (!daemon.waitForFinished(20000) || daemon.exitStatus() != QProcess::NormalExit || daemon.exitCode() != 0) {
    return false;
  }
  // Both files are awaited because clients need the socket, and killDaemon and stopDaemon do
  // nothing without a pid.
  return waitUntil([this] { return QFile::exists(socketPath(sound_)) && daemonPid(sound_) > 0; }, 10s);
}

bool PrivateSpeechServer::killDaemon() {
  const qint64 pid = daemonPid(sound_);
  if (pid <= 0) return false;
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  // Signal 0 delivers nothing and fails once the process is gone. The daemon has detached itself,
  // so it is no child that could be waited for.
  const bool ended = waitUntil([pid] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }, 10s);
  // A process ended by SIGKILL cannot tidy up. Left in place, the old files would satisfy the wait
  // in startDaemon before the new daemon had written its own.
  QFile::remove(pidPath(sound_));
  QFile::remove(socketPath(sound_));
  return ended;
}

bool PrivateSpeechServer::startAgain() {
  up_ = startDaemon();
  return up_;
}

void PrivateSpeechServer::stopDaemon() {
  const qint64 pid = daemonPid(sound_);
  if (pid <= 0) return;
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  // SIGTERM gives the daemon 5 s to end its output modules before it is killed outright.
  const bool ended = waitUntil([pid] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }, 5s);
  if (!ended) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

SinkListener::SinkListener(const PrivateSoundServer& server) {
  QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { read(); });
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("PULSE_SERVER"));
  process_.setProcessEnvironment(environment);
  process_.start(QStringLiteral("parec"),
                 {QStringLiteral("--server=") + server.address(), QStringLiteral("--device=room.monitor"),
                  QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"),
                  QStringLiteral("--raw"), QStringLiteral("--latency-msec=20")});
  process_.waitForStarted(5000);
}

SinkListener::~SinkListener() {
  // process_ is declared before the buffer and the counters, so it is destroyed after them. Ending
  // it here means that output arriving meanwhile still finds them alive when read runs.
  process_.kill();
  process_.waitForFinished(5000);
}

void SinkListener::reset() {
  // Takes in what has already arrived, so that it counts as heard before the reset. Less than one
  // piece may stay in pending_ and opens the next count.
  read();
  samples_ = 0;
  peak_ = 0;
  firstLoudMs_ = -1;
  lastLoudMs_ = -1;
}

// The times mark the start of a piece, so the last piece adds its own 10 ms: loud pieces at 30 and
// 50 give 50 - 30 + 10 = 30 ms. Quiet pieces between them are included.
qint64 SinkListener::loudSpanMs() const { return firstLoudMs_ < 0 ? 0 : lastLoudMs_ - firstLoudMs_ + 10; }

void SinkListener::read() {
  pending_ += process_.readAllStandardOutput();
  // 160 samples of 16 kHz are 10 ms.
  constexpr qsizetype kPiece = 160 * 2;
  qsizetype offset = 0;
  // Output arrives in chunks of any size, so just whole pieces are used: of 700 bytes, two pieces
  // of 320 are measured and 60 bytes wait for the next call.
  for (; offset + kPiece <= pending_.size(); offset += kPiece) {
    int loudest = 0;
    for (qsizetype i = 0; i < kPiece; i += 2) {
      const int sample = qFromLittleEndian<qint16>(pending_.constData() + offset + i);
      // The sample is widened to int first, so the absolute value of -32768 fits.
      loudest = std::max(loudest, std::abs(sample));
    }
    // 16 samples last 1 ms, so a piece that begins after 1,600 samples is at 100 ms.
    const qint64 atMs = samples_ / 16;
    samples_ += 160;
    peak_ = std::max(peak_, loudest);
    if (loudest > kFloor) {
      if (firstLoudMs_ < 0) firstLoudMs_ = atMs;
      lastLoudMs_ = atMs;
    }
  }
  pending_.remove(0, offset);
}

}  // namespace test_support
