#pragma once

// The process side of a link to a worker child process that speaks length-prefixed frames over its
// stdin and stdout (live_stt_protocol::FrameReader): starting it, the limit on its ready answer, reading
// frames, a stream that breaks the framing or a message that does not decode, its end, and closing it
// with a kill after a delay. The recogniser's link (LiveSttWorker) and the speaker-embedding link
// (SpeakerEmbeddingWorker) derive from it and add their messages and the requests that wait for answers.
//
// The link outlives its handle after close() until the process has ended (or was killed), then deletes
// itself. Everything runs on the thread that made it.

#include "live_stt/live_stt_protocol.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

struct WorkerProcessOptions {
  // The worker's name in messages ("live-stt worker").
  QString name;
  QString program;
  QStringList arguments;
  // How long after close() a worker that has not ended is killed.
  std::chrono::milliseconds killDelay = std::chrono::seconds(5);
  // How long the start waits for the worker to say it is ready; then the start fails and the worker is
  // killed.
  std::chrono::milliseconds readyTimeout = std::chrono::seconds(60);
  // The worker's environment; by default the application's.
  std::optional<QProcessEnvironment> environment;
};

class WorkerProcess : public QObject {
 public:
  explicit WorkerProcess(WorkerProcessOptions options);
  ~WorkerProcess() override;

  // Starts the process, sends the first frame and arms the ready limit.
  void start(const QByteArray& firstFrame);

  // Finished when the start is settled: the worker is ready, or startFailure() tells why not.
  QFuture<void> startedFuture() { return started_.future(); }
  const std::optional<QString>& startFailure() const { return startFailure_; }
  // The process's exit code once it has ended on its own (not crashed or killed).
  const std::optional<int>& exitCode() const { return exitCode_; }

  // The process runs (it may have broken its stream or be closing).
  bool running() const { return !ended_ && process_.state() != QProcess::NotRunning; }
  // The process runs and its messages are still read: a request sent now can be answered.
  bool answering() const { return running() && !closing_ && !ignoring_; }
  qint64 processId() const { return running() ? process_.processId() : 0; }

  // Writes a whole frame while the worker answers; dropped otherwise.
  void sendFrame(const QByteArray& frame);

  // The handle was closed: answer every waiting request, drop later messages, ask the worker to end with
  // `closeFrame` and kill it when it has not ended after the kill delay.
  void close(const QByteArray& closeFrame);

  // A failed start: the worker goes at once.
  void killNow();

 protected:
  // One frame's payload; false when it is no message of the protocol (the stream is then broken).
  virtual bool handlePayload(const QByteArray& payload) = 0;
  // Completes every request still waiting for an answer, without one.
  virtual void answerPending() = 0;
  // The worker is gone after a successful start: it ended on its own or broke its stream. Not called
  // once the handle was closed.
  virtual void workerLost(const QString& message) { (void)message; }
  // The handle no longer listens (close, failed start).
  virtual void detach() {}

  // The protocol's ready answer (no failure) or its start failure; ignored once the start is settled.
  void settleStart(std::optional<QString> failure);
  bool startDone() const { return startDone_; }
  const QString& name() const { return options_.name; }

 private:
  void onOutput();
  void brokenStream();
  void onEnded(const QString& how);

  WorkerProcessOptions options_;
  QProcess process_{this};
  live_stt_protocol::FrameReader reader_;
  QPromise<void> started_;
  std::optional<QString> startFailure_;
  std::optional<int> exitCode_;
  bool startDone_ = false;
  bool closing_ = false;   // the owner closed the handle: the link deletes itself once the process ended
  bool ignoring_ = false;  // the worker broke the stream: its output is no longer read
  bool ended_ = false;
};
