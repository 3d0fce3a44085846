#include "services/speech/live_stt_worker.h"

#include "core/assets/app_assets.h"
#include "live_stt/live_stt_protocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFuture>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QTimer>

#include <QCoroFuture>

#include <map>


using namespace live_stt_protocol;

namespace {

QString describeEnd(int exitCode, QProcess::ExitStatus status) {
  return status == QProcess::CrashExit ? QStringLiteral("crashed") : QStringLiteral("exit code %1").arg(exitCode);
}

}  // namespace

// The connection to one worker process. It outlives the handle after close() until the process has
// ended (or was killed), then deletes itself.
class LiveSttWorker::Link : public QObject {
 public:
  explicit Link(const LiveSttWorkerOptions& options) : killDelay_(options.killDelay), readyTimeout_(options.readyTimeout) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (options.environment) process_.setProcessEnvironment(*options.environment);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, this, [this] { onOutput(); });
    QObject::connect(&process_, &QProcess::finished, this,
                     [this](int code, QProcess::ExitStatus status) { onEnded(describeEnd(code, status)); });
    QObject::connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
      if (error == QProcess::FailedToStart) onEnded(QStringLiteral("could not start: ") + process_.errorString());
    });
    started_.start();
  }

  ~Link() override {
    // The process must not call back into a half-destroyed link while it is killed and reaped.
    QObject::disconnect(&process_, nullptr, this, nullptr);
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(1000);
    }
    completePendingFlushes();
    if (!startDone_) finishStart(QStringLiteral("the worker handle was destroyed"));
  }

  // A measurement whose answer completes the future; at once with none when the worker no longer runs.
  QFuture<std::optional<qint64>> addPendingMeasure(qint64 id, const QByteArray& pcm) {
    QPromise<std::optional<qint64>>& promise = measures_[id];
    promise.start();
    QFuture<std::optional<qint64>> future = promise.future();
    if (!running() || closing_ || ignoring_) {
      answerMeasure(id, std::nullopt);
    } else {
      process_.write(encodeFrame(ToWorker{Measure{id, pcm}}));
    }
    return future;
  }

  void sendFrame(const QByteArray& frame) {
    if (!running() || closing_ || ignoring_) return;
    process_.write(frame);
  }

  void start(const QString& program) {
    process_.start(program, {}, QIODevice::ReadWrite | QIODevice::Unbuffered);
    // A worker that neither answers nor ends must not hold its caller for ever.
    QTimer::singleShot(readyTimeout_, this, [this] {
      if (!startDone_) finishStart(QStringLiteral("the live-stt worker was not ready in time"));
    });
  }

  QFuture<void> startedFuture() { return started_.future(); }
  const std::optional<QString>& startFailure() const { return startFailure_; }
  bool running() const { return !ended_ && process_.state() != QProcess::NotRunning; }
  qint64 processId() const { return running() ? process_.processId() : 0; }

  void setOwner(LiveSttWorker* owner) { owner_ = owner; }

  void send(const ToWorker& message) {
    if (!running() || closing_ || ignoring_) return;
    process_.write(encodeFrame(message));
  }

  QFuture<void> addPendingFlush(qint64 id) {
    QPromise<void>& promise = pending_[id];
    promise.start();
    return promise.future();
  }

  // The handle was closed: complete every pending flush, drop later messages, ask the worker to end and
  // kill it when it has not ended in time.
  void close() {
    completePendingFlushes();
    owner_ = nullptr;
    if (!running()) {
      closing_ = true;
      deleteLater();
      return;
    }
    process_.write(encodeFrame(ToWorker{Close{}}));
    closing_ = true;
    // Parented to the application so a worker still running at the application's end is killed then.
    setParent(QCoreApplication::instance());
    QTimer::singleShot(killDelay_, this, [this] {
      if (process_.state() != QProcess::NotRunning) process_.kill();
    });
  }

  // A failed start: the worker goes at once.
  void killNow() {
    closing_ = true;
    owner_ = nullptr;
    if (process_.state() != QProcess::NotRunning) process_.kill();
    deleteLater();
  }

 private:
  void onOutput() {
    const QByteArray bytes = process_.readAllStandardOutput();
    if (closing_ || ignoring_) return;  // every later message is discarded
    reader_.append(bytes);
    while (!closing_ && !ignoring_) {
      const std::optional<QByteArray> payload = reader_.next();
      if (!payload) {
        if (reader_.broken()) brokenStream();
        return;
      }
      const std::optional<FromWorker> message = decodeFromWorker(*payload);
      if (!message) {
        brokenStream();
        return;
      }
      handle(*message);
    }
  }

  void handle(const FromWorker& message) {
    std::visit(Overloaded{
                   [this](const Ready&) {
                     if (!startDone_) finishStart(std::nullopt);
                   },
                   [this](const Failed& failed) { reportFailure(failed.message); },
                   [this](const Processed& processed) {
                     if (owner_ && owner_->onProcessed) owner_->onProcessed(processed.byteCount);
                   },
                   [this](const Flushed& flushed) {
                     const auto it = pending_.find(flushed.id);
                     if (it == pending_.end()) return;
                     QPromise<void> promise = std::move(it->second);
                     pending_.erase(it);
                     promise.finish();
                   },
                   [this](const LiveSttResult& result) {
                     if (owner_ && owner_->onResult) owner_->onResult(result);
                   },
                   [this](const Measured& measured) { answerMeasure(measured.id, measured.voicedMs); },
                   [this](const LanguageFailed& failed) {
                     if (!owner_) return;
                     const LiveSttWorkerError error(failed.message.toStdString());
                     if (owner_->onLanguageFailed) {
                       owner_->onLanguageFailed(failed.language, error);
                     } else if (owner_->onError) {
                       owner_->onError(error);
                     }
                   },
               },
               message);
  }

  // The worker wrote something that is not a frame of the protocol: it cannot be trusted any further.
  void brokenStream() {
    const QString message = QStringLiteral("the live-stt worker sent a malformed message");
    if (!startDone_) {
      finishStart(message);
    } else {
      reportEnd(message);
    }
    completePendingFlushes();
    // Only output is ignored from here on: the handle still points at this link until its owner closes it.
    ignoring_ = true;
    process_.kill();
  }

  // A failure fails the start while it is pending, else it goes to the owner's onError.
  void reportFailure(const QString& message) {
    if (!startDone_) {
      finishStart(message);
    } else if (owner_ && owner_->onError) {
      owner_->onError(LiveSttWorkerError(message.toStdString()));
    }
  }

  // The worker is gone: onEnded, else onError.
  void reportEnd(const QString& message) {
    if (!owner_) return;
    const LiveSttWorkerError error(message.toStdString());
    if (owner_->onEnded) {
      owner_->onEnded(error);
    } else if (owner_->onError) {
      owner_->onError(error);
    }
  }

  void onEnded(const QString& how) {
    if (ended_) return;
    ended_ = true;
    if (!startDone_) {
      finishStart(QStringLiteral("the live-stt worker ended before it was ready (%1)").arg(how));
    } else if (!closing_ && !ignoring_) {
      reportEnd(QStringLiteral("the live-stt worker ended (%1)").arg(how));
    }
    // Nobody waits for answers from a worker that is gone.
    completePendingFlushes();
    if (closing_) deleteLater();
  }

  void finishStart(std::optional<QString> failure) {
    startDone_ = true;
    startFailure_ = std::move(failure);
    started_.finish();
  }

  void completePendingFlushes() {
    std::map<qint64, QPromise<void>> pending = std::move(pending_);
    pending_.clear();
    for (auto& [id, promise] : pending) promise.finish();
    std::map<qint64, QPromise<std::optional<qint64>>> measures = std::move(measures_);
    measures_.clear();
    for (auto& [id, promise] : measures) {
      promise.addResult(std::optional<qint64>());
      promise.finish();
    }
  }

  void answerMeasure(qint64 id, std::optional<qint64> voicedMs) {
    const auto it = measures_.find(id);
    if (it == measures_.end()) return;
    QPromise<std::optional<qint64>> promise = std::move(it->second);
    measures_.erase(it);
    promise.addResult(voicedMs);
    promise.finish();
  }

  QProcess process_{this};
  FrameReader reader_;
  std::map<qint64, QPromise<void>> pending_;
  std::map<qint64, QPromise<std::optional<qint64>>> measures_;
  LiveSttWorker* owner_ = nullptr;
  std::chrono::milliseconds killDelay_;
  std::chrono::milliseconds readyTimeout_;
  QPromise<void> started_;
  std::optional<QString> startFailure_;
  bool startDone_ = false;
  bool closing_ = false;   // the owner closed the handle: the link deletes itself once the process ended
  bool ignoring_ = false;  // the worker broke the stream: its output is no longer read
  bool ended_ = false;
};

QString LiveSttWorker::defaultProgram() {
#if defined(Q_OS_WIN)
  const QString name = QStringLiteral("live-stt-worker.exe");
#else
  const QString name = QStringLiteral("live-stt-worker");
#endif
  return QDir(AppAssets::libraryDir()).filePath(name);
}

QCoro::Task<std::unique_ptr<LiveSttWorker>> LiveSttWorker::spawn(QString language, LiveSttPaths paths,
                                                                  LiveSttWorkerOptions options) {
  return spawnWith(encodeFrame(ToWorker{Init{std::move(paths), std::move(language)}}), std::move(options));
}

QCoro::Task<std::unique_ptr<LiveSttWorker>> LiveSttWorker::spawnDetector(QString vadModel,
                                                                          LiveSttWorkerOptions options) {
  return spawnWith(encodeFrame(ToWorker{InitDetector{std::move(vadModel)}}), std::move(options));
}

QCoro::Task<std::unique_ptr<LiveSttWorker>> LiveSttWorker::spawnWith(QByteArray firstFrame,
                                                                      LiveSttWorkerOptions options) {
  QPointer<Link> link = new Link(options);
  link->start(options.program.isEmpty() ? defaultProgram() : options.program);
  link->sendFrame(firstFrame);
  co_await link->startedFuture();
  if (link.isNull()) throw LiveSttWorkerError("the live-stt worker went away while starting");
  if (link->startFailure()) {
    const QString failure = *link->startFailure();
    link->killNow();
    throw LiveSttWorkerError(failure.toStdString());
  }
  co_return std::unique_ptr<LiveSttWorker>(new LiveSttWorker(link.data()));
}

LiveSttWorker::LiveSttWorker(Link* link) : link_(link) { link_->setOwner(this); }

LiveSttWorker::~LiveSttWorker() { close(); }

void LiveSttWorker::feed(const QByteArray& pcm, qint64 byteOffset) {
  if (closed_) return;
  link_->send(Feed{pcm, byteOffset});
}

QCoro::Task<void> LiveSttWorker::flush() {
  if (closed_ || !link_->running()) co_return;
  const qint64 id = nextFlushId_++;
  QFuture<void> done = link_->addPendingFlush(id);
  link_->send(Flush{id});
  co_await done;
}

QCoro::Task<std::optional<qint64>> LiveSttWorker::measureVoiced(QByteArray pcm) {
  if (closed_) co_return std::nullopt;
  QFuture<std::optional<qint64>> answer = link_->addPendingMeasure(nextMeasureId_++, pcm);
  co_return co_await answer;
}

void LiveSttWorker::setLanguage(const QString& language) {
  if (closed_) return;
  link_->send(SetLanguage{language});
}

void LiveSttWorker::close() {
  if (closed_) return;
  closed_ = true;
  Link* link = link_;
  link_ = nullptr;
  link->close();
}

qint64 LiveSttWorker::processId() const { return closed_ ? 0 : link_->processId(); }
