#include "services/speech/workers/worker_process.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

QString describeEnd(int exitCode, QProcess::ExitStatus status) {
  return status == QProcess::CrashExit ? QStringLiteral("crashed") : QStringLiteral("exit code %1").arg(exitCode);
}

}  // namespace

WorkerProcess::WorkerProcess(WorkerProcessOptions options) : options_(std::move(options)) {
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  if (options_.environment) process_.setProcessEnvironment(*options_.environment);
  QObject::connect(&process_, &QProcess::readyReadStandardOutput, this, [this] { onOutput(); });
  QObject::connect(&process_, &QProcess::finished, this,
                   [this](int code, QProcess::ExitStatus status) {
                     if (status == QProcess::NormalExit) exitCode_ = code;
                     onEnded(describeEnd(code, status));
                   });
  QObject::connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) onEnded(QStringLiteral("could not start: ") + process_.errorString());
  });
  started_.start();
}

WorkerProcess::~WorkerProcess() {
  // The process must not call back into a half-destroyed link while it is killed and reaped.
  QObject::disconnect(&process_, nullptr, this, nullptr);
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(1000);
  }
  if (!startDone_) settleStart(QStringLiteral("the worker handle was destroyed"));
}

void WorkerProcess::start(const QByteArray& firstFrame) {
  process_.start(options_.program, options_.arguments, QIODevice::ReadWrite | QIODevice::Unbuffered);
  sendFrame(firstFrame);
  // A worker that neither answers nor ends must not hold its caller for ever.
  QTimer::singleShot(options_.readyTimeout, this, [this] {
    if (!startDone_) settleStart(QStringLiteral("the %1 was not ready in time").arg(options_.name));
  });
}

void WorkerProcess::sendFrame(const QByteArray& frame) {
  if (!answering()) return;
  process_.write(frame);
}

void WorkerProcess::close(const QByteArray& closeFrame) {
  answerPending();
  detach();
  if (!running()) {
    closing_ = true;
    deleteLater();
    return;
  }
  if (!ignoring_) process_.write(closeFrame);
  closing_ = true;
  // Parented to the application so a worker still running at the application's end is killed then.
  setParent(QCoreApplication::instance());
  QTimer::singleShot(options_.killDelay, this, [this] {
    if (process_.state() != QProcess::NotRunning) process_.kill();
  });
}

void WorkerProcess::killNow() {
  closing_ = true;
  detach();
  if (process_.state() != QProcess::NotRunning) process_.kill();
  deleteLater();
}

void WorkerProcess::settleStart(std::optional<QString> failure) {
  if (startDone_) return;
  startDone_ = true;
  startFailure_ = std::move(failure);
  started_.finish();
}

void WorkerProcess::onOutput() {
  const QByteArray bytes = process_.readAllStandardOutput();
  if (closing_ || ignoring_) return;  // every later message is discarded
  reader_.append(bytes);
  while (!closing_ && !ignoring_) {
    const std::optional<QByteArray> payload = reader_.next();
    if (!payload) {
      if (reader_.broken()) brokenStream();
      return;
    }
    if (!handlePayload(*payload)) {
      brokenStream();
      return;
    }
  }
}

// The worker wrote something that is not a frame of its protocol: it cannot be trusted any further.
void WorkerProcess::brokenStream() {
  const QString message = QStringLiteral("the %1 sent a malformed message").arg(options_.name);
  if (!startDone_) {
    settleStart(message);
  } else {
    workerLost(message);
  }
  answerPending();
  // Only output is ignored from here on: the handle still points at this link until its owner closes it.
  ignoring_ = true;
  process_.kill();
}

void WorkerProcess::onEnded(const QString& how) {
  if (ended_) return;
  ended_ = true;
  if (!startDone_) {
    settleStart(QStringLiteral("the %1 ended before it was ready (%2)").arg(options_.name, how));
  } else if (!closing_ && !ignoring_) {
    workerLost(QStringLiteral("the %1 ended (%2)").arg(options_.name, how));
  }
  // Nobody waits for answers from a worker that is gone.
  answerPending();
  if (closing_) deleteLater();
}
