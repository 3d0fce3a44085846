/*
 * Runs speech recognition in a separate process and exchanges encoded frames with it. Link builds
 * on WorkerProcess: it turns incoming messages into callbacks on the owning LiveSttWorker and
 * completes the futures of flushes and measurements, matched by id. spawnWith() starts the process
 * with its first frame, waits until the start has settled and returns a worker only on success.
 * After close() the worker has no link, so its methods test closed_ before they touch it.
 */
#include "services/speech/workers/live_stt_worker.h"

#include "core/assets/app_assets.h"
#include "live_stt/live_stt_protocol.h"
#include "services/speech/workers/worker_process.h"

#include <QDir>
#include <QFuture>
#include <QPointer>
#include <QPromise>

#include <QCoroFuture>

#include <map>

namespace stt_protocol = live_stt_protocol;

namespace {

WorkerProcessOptions sttProcessOptions(const LiveSttWorkerOptions& options) {
  WorkerProcessOptions process;
  process.name = QStringLiteral("live-stt worker");
  process.program = options.program.isEmpty() ? LiveSttWorker::defaultProgram() : options.program;
  process.killDelay = options.killDelay;
  process.readyTimeout = options.readyTimeout;
  process.environment = options.environment;
  return process;
}

}  // namespace

// The recogniser's messages over the worker process: flushes and measurements waiting for their
// answers, and the owner's callbacks.
class LiveSttWorker::Link : public WorkerProcess {
 public:
  explicit Link(const LiveSttWorkerOptions& options) : WorkerProcess(sttProcessOptions(options)) {}

  // Answers the remaining waits while the maps still exist; a virtual call from the base
  // destructor would no longer reach this class's answerPending().
  ~Link() override { answerPending(); }

  // A measurement whose answer completes the future; at once with none when the worker no longer answers.
  QFuture<std::optional<qint64>> addPendingMeasure(qint64 id, const QByteArray& pcm) {
    // Creates the entry in place, so each id may be used once only; LiveSttWorker counts them up.
    // It is registered before the frame goes out, so the answer finds it.
    QPromise<std::optional<qint64>>& promise = measures_[id];
    promise.start();
    // Taken before answerMeasure(), which erases the entry and leaves `promise` dangling; the
    // future keeps the result.
    QFuture<std::optional<qint64>> future = promise.future();
    if (!answering()) {
      answerMeasure(id, std::nullopt);
    } else {
      sendFrame(stt_protocol::encodeFrame(stt_protocol::ToWorker{stt_protocol::Measure{id, pcm}}));
    }
    return future;
  }

  void setOwner(LiveSttWorker* owner) { owner_ = owner; }

  void send(const stt_protocol::ToWorker& message) { sendFrame(stt_protocol::encodeFrame(message)); }

  // Only registers the wait. flush() tests answering() beforehand and sends the frame afterwards,
  // so the entry exists before its Flushed message can arrive.
  QFuture<void> addPendingFlush(qint64 id) {
    QPromise<void>& promise = pending_[id];
    promise.start();
    return promise.future();
  }

 protected:
  bool handlePayload(const QByteArray& payload) override {
    const std::optional<stt_protocol::FromWorker> message = stt_protocol::decodeFromWorker(payload);
    if (!message) return false;
    handle(*message);
    return true;
  }

  void answerPending() override {
    // Both maps are moved to locals before their promises finish, because finishing can run code
    // attached to a future, and that code may change the members without disturbing the loop.
    // clear() makes the moved-from map surely empty, so a second call finds nothing to answer.
    std::map<qint64, QPromise<void>> pending = std::move(pending_);
    pending_.clear();
    for (auto& [id, promise] : pending) promise.finish();
    std::map<qint64, QPromise<std::optional<qint64>>> measures = std::move(measures_);
    measures_.clear();
    for (auto& [id, promise] : measures) {
      // An empty value tells the waiting caller that nothing was measured, which differs from a
      // measurement of 0 ms.
      promise.addResult(std::optional<qint64>());
      promise.finish();
    }
  }

  // The worker is gone: onEnded, else onError.
  void workerLost(const QString& message) override {
    // There is no owner until spawnWith() hands the worker over, and none after detach(); a loss
    // at such a time reaches no callback.
    if (!owner_) return;
    const LiveSttWorkerError error(message.toStdString());
    if (owner_->onEnded) {
      owner_->onEnded(error);
    } else if (owner_->onError) {
      owner_->onError(error);
    }
  }

  void detach() override { owner_ = nullptr; }

 private:
  void handle(const stt_protocol::FromWorker& message) {
    std::visit(stt_protocol::Overloaded{
                   [this](const stt_protocol::Ready&) { settleStart(std::nullopt); },
                   [this](const stt_protocol::Failed& failed) { reportFailure(failed.message); },
                   [this](const stt_protocol::ModelRefused& refused) {
                     // Set before reportFailure() settles the start, because spawnWith() asks
                     // modelRefused() once that has happened. A refusal after the start is an
                     // ordinary failure for onError.
                     if (!startDone()) modelRefused_ = true;
                     reportFailure(refused.message);
                   },
                   [this](const stt_protocol::Processed& processed) {
                     if (owner_ && owner_->onProcessed) owner_->onProcessed(processed.byteCount);
                   },
                   [this](const stt_protocol::Flushed& flushed) {
                     const auto it = pending_.find(flushed.id);
                     // The wait may have been completed by answerPending() already; its entry is
                     // then gone and the message has no effect.
                     if (it == pending_.end()) return;
                     QPromise<void> promise = std::move(it->second);
                     pending_.erase(it);
                     promise.finish();
                   },
                   [this](const LiveSttResult& result) {
                     if (owner_ && owner_->onResult) owner_->onResult(result);
                   },
                   [this](const stt_protocol::Measured& measured) { answerMeasure(measured.id, measured.voicedMs); },
                   [this](const stt_protocol::LanguageFailed& failed) {
                     if (!owner_) return;
                     const LiveSttWorkerError error(failed.message.toStdString());
                     // Without a handler of its own the failure goes to onError, which receives
                     // the message but not the language.
                     if (owner_->onLanguageFailed) {
                       owner_->onLanguageFailed(failed.language, error);
                     } else if (owner_->onError) {
                       owner_->onError(error);
                     }
                   },
               },
               message);
  }

  // A failure fails the start while it is pending, else it goes to the owner's onError.
  void reportFailure(const QString& message) {
    if (!startDone()) {
      settleStart(message);
    } else if (owner_ && owner_->onError) {
      owner_->onError(LiveSttWorkerError(message.toStdString()));
    }
  }

  void answerMeasure(qint64 id, std::optional<qint64> voicedMs) {
    const auto it = measures_.find(id);
    // Each measurement is answered once: the first answer removes the entry, and a later one for
    // the same id is ignored.
    if (it == measures_.end()) return;
    QPromise<std::optional<qint64>> promise = std::move(it->second);
    measures_.erase(it);
    promise.addResult(voicedMs);
    promise.finish();
  }

  std::map<qint64, QPromise<void>> pending_;
  std::map<qint64, QPromise<std::optional<qint64>>> measures_;
  LiveSttWorker* owner_ = nullptr;

 public:
  // The start failed because the library refused the model files: it said so (ModelRefused), or it ended
  // the process with its own exit code (as this system reports it) before the worker was ready.
  bool modelRefused() const {
    // After a successful start the first condition is false, so a later exit with the library's
    // code does not count as a refusal. exitCode() is tested before it is dereferenced, as there
    // may be none.
    return startFailure().has_value() &&
           (modelRefused_ || (exitCode() && stt_protocol::isLibraryRefusalExit(*exitCode())));
  }

 private:
  bool modelRefused_ = false;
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
  return spawnWith(
      stt_protocol::encodeFrame(stt_protocol::ToWorker{stt_protocol::Init{std::move(paths), std::move(language)}}),
      std::move(options));
}

QCoro::Task<std::unique_ptr<LiveSttWorker>> LiveSttWorker::spawnDetector(QString vadModel,
                                                                          LiveSttWorkerOptions options,
                                                                          bool onlyTrusted) {
  return spawnWith(
      stt_protocol::encodeFrame(stt_protocol::ToWorker{stt_protocol::InitDetector{std::move(vadModel), onlyTrusted}}),
      std::move(options));
}

QCoro::Task<std::unique_ptr<LiveSttWorker>> LiveSttWorker::spawnWith(QByteArray firstFrame,
                                                                      LiveSttWorkerOptions options) {
  // A guarded pointer, since the link can be destroyed during the await below; it then reads as
  // null instead of dangling.
  QPointer<Link> link = new Link(options);
  link->start(firstFrame);
  QFuture<void> started = link->startedFuture();
  co_await started;
  if (link.isNull()) throw LiveSttWorkerError("the live-stt worker went away while starting");
  if (link->startFailure()) {
    // The failure text and the refusal are copied out before killNow(), after which the link is
    // not used again.
    const QString failure = *link->startFailure();
    const bool refused = link->modelRefused();
    link->killNow();
    // A separate error type lets the caller tell refused model files from any other failed start.
    if (refused) throw LiveSttModelRefusedError(failure.toStdString());
    throw LiveSttWorkerError(failure.toStdString());
  }
  co_return std::unique_ptr<LiveSttWorker>(new LiveSttWorker(link.data()));
}

// The link keeps a plain pointer back to this object, and callbacks can arrive from here on;
// results received earlier had no owner and were dropped.
LiveSttWorker::LiveSttWorker(Link* link) : link_(link) { link_->setOwner(this); }

LiveSttWorker::~LiveSttWorker() { close(); }

void LiveSttWorker::feed(const QByteArray& pcm, qint64 byteOffset) {
  if (closed_) return;
  link_->send(stt_protocol::Feed{pcm, byteOffset});
}

QCoro::Task<void> LiveSttWorker::flush() {
  // addPendingFlush() does not test answering() itself, so without this check a flush could wait
  // for a worker that no longer replies.
  if (closed_ || !link_->answering()) co_return;
  const qint64 id = nextFlushId_++;
  QFuture<void> done = link_->addPendingFlush(id);
  link_->send(stt_protocol::Flush{id});
  // No member is used after this await, so the worker may be closed or destroyed while the flush
  // is waiting.
  co_await done;
}

QCoro::Task<std::optional<qint64>> LiveSttWorker::measureVoiced(QByteArray pcm) {
  if (closed_) co_return std::nullopt;
  // Flushes and measurements count their ids separately; equal numbers do not clash because Link
  // keeps a map for each.
  QFuture<std::optional<qint64>> answer = link_->addPendingMeasure(nextMeasureId_++, pcm);
  co_return co_await answer;
}

void LiveSttWorker::setLanguage(const QString& language) {
  if (closed_) return;
  link_->send(stt_protocol::SetLanguage{language});
}

void LiveSttWorker::close() {
  // The destructor calls close() as well, so a second call must do nothing: link_ is null by then.
  if (closed_) return;
  closed_ = true;
  // closed_ is set and link_ cleared before the link is told to close, so a call back into this
  // object during closing finds it closed already. The link is not deleted here.
  Link* link = link_;
  link_ = nullptr;
  link->close(stt_protocol::encodeFrame(stt_protocol::ToWorker{stt_protocol::Close{}}));
}

qint64 LiveSttWorker::processId() const { return closed_ ? 0 : link_->processId(); }
