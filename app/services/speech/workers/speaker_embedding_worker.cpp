/*
 * Runs the speaker-embedding extractor in a child process and matches its replies to waiting
 * callers by request id. spawn() sends a Start frame and hands out a handle only after the start
 * has settled without failure. embed() then registers a promise under a fresh id and sends the
 * samples, and the matching Embedding frame completes it. The end of the process, a broken stream
 * or close() completes the waiting requests with none. The handle gives up its link on close(),
 * while the link lives on until the process is gone.
 */
#include "services/speech/workers/speaker_embedding_worker.h"

#include "core/assets/app_assets.h"
#include "live_stt/live_stt_protocol.h"
#include "live_stt/speaker_embedding_protocol.h"
#include "services/speech/workers/worker_process.h"

#include <QDir>
#include <QFuture>
#include <QPointer>
#include <QPromise>

#include <QCoroFuture>

#include <map>

namespace speaker_protocol = speaker_embedding_protocol;

namespace {

using Answer = std::optional<std::vector<float>>;

WorkerProcessOptions embeddingProcessOptions(const SpeakerEmbeddingWorkerOptions& options) {
  WorkerProcessOptions process;
  process.name = QStringLiteral("speaker-embedding worker");
  process.program = options.program.isEmpty() ? SpeakerEmbeddingWorker::defaultProgram() : options.program;
  // The recogniser's worker is the same executable; this argument starts it in speaker-embedding
  // mode.
  process.arguments = QStringList{QString::fromLatin1(speaker_protocol::kWorkerArgument)};
  process.killDelay = options.killDelay;
  process.readyTimeout = options.readyTimeout;
  process.environment = options.environment;
  return process;
}

}  // namespace

// The speaker-embedding messages over the worker process: the requests waiting for their embeddings.
class SpeakerEmbeddingWorker::Link : public WorkerProcess {
 public:
  explicit Link(const SpeakerEmbeddingWorkerOptions& options) : WorkerProcess(embeddingProcessOptions(options)) {}

  // Must run here: once this destructor is done pending_ is gone, and the base destructor can no
  // longer reach this override.
  ~Link() override { answerPending(); }

  // A request whose answer completes the future; at once with none when the worker no longer answers.
  QFuture<Answer> request(qint64 id, std::vector<float> samples) {
    // Registered before the check below, so that answer() finds the entry. The future is taken
    // first because answer() erases the entry and leaves this reference dangling.
    QPromise<Answer>& promise = pending_[id];
    promise.start();
    QFuture<Answer> future = promise.future();
    if (!answering()) {
      answer(id, std::nullopt);
    } else {
      sendFrame(
          speaker_protocol::encodeFrame(speaker_protocol::ToWorker{speaker_protocol::Embed{id, std::move(samples)}}));
    }
    return future;
  }

 protected:
  bool handlePayload(const QByteArray& payload) override {
    const std::optional<speaker_protocol::FromWorker> message = speaker_protocol::decodeFromWorker(payload);
    if (!message) return false;
    if (std::holds_alternative<speaker_protocol::Ready>(*message)) {
      settleStart(std::nullopt);
    } else if (const speaker_protocol::Failed* failed = std::get_if<speaker_protocol::Failed>(&*message)) {
      // Only matters before the start is settled; settleStart() ignores it later, and no waiting
      // request is completed by it.
      settleStart(failed->message);
    } else if (const speaker_protocol::Embedding* embedding = std::get_if<speaker_protocol::Embedding>(&*message)) {
      answer(embedding->id, embedding->values);
    }
    return true;
  }

  void answerPending() override {
    // Emptying the member first makes repeated calls harmless: close, process end and destructor
    // may each come here, and a promise must finish only once.
    std::map<qint64, QPromise<Answer>> pending = std::move(pending_);
    pending_.clear();
    for (auto& [id, promise] : pending) {
      promise.addResult(Answer());
      promise.finish();
    }
  }

 private:
  void answer(qint64 id, Answer value) {
    const auto it = pending_.find(id);
    // An id that was already answered, or never asked for, is dropped.
    if (it == pending_.end()) return;
    QPromise<Answer> promise = std::move(it->second);
    pending_.erase(it);
    promise.addResult(std::move(value));
    promise.finish();
  }

  std::map<qint64, QPromise<Answer>> pending_;
};

QString SpeakerEmbeddingWorker::defaultProgram() {
#if defined(Q_OS_WIN)
  const QString name = QStringLiteral("live-stt-worker.exe");
#else
  const QString name = QStringLiteral("live-stt-worker");
#endif
  return QDir(AppAssets::libraryDir()).filePath(name);
}

QCoro::Task<std::unique_ptr<SpeakerEmbeddingWorker>> SpeakerEmbeddingWorker::spawn(
    QString model, SpeakerEmbeddingWorkerOptions options, bool onlyTrusted) {
  QPointer<Link> link = new Link(options);
  link->start(
      speaker_protocol::encodeFrame(speaker_protocol::ToWorker{speaker_protocol::Start{std::move(model), onlyTrusted}}));
  QFuture<void> started = link->startedFuture();
  co_await started;
  // The link's destructor also settles an open start, so the wait can end with the link deleted.
  if (link.isNull()) throw SpeakerEmbeddingWorkerError("the speaker-embedding worker went away while starting");
  if (link->startFailure()) {
    const QString failure = *link->startFailure();
    // A ready timeout only settles the start; the process is killed here.
    link->killNow();
    throw SpeakerEmbeddingWorkerError(failure.toStdString());
  }
  co_return std::unique_ptr<SpeakerEmbeddingWorker>(new SpeakerEmbeddingWorker(link.data()));
}

SpeakerEmbeddingWorker::SpeakerEmbeddingWorker(Link* link) : link_(link) {}

SpeakerEmbeddingWorker::~SpeakerEmbeddingWorker() { close(); }

QCoro::Task<std::optional<std::vector<float>>> SpeakerEmbeddingWorker::embed(std::vector<float> samples) {
  if (closed_) co_return std::nullopt;
  // Ids run 0, 1, 2 and so on. The handle is not touched after the wait, so it may be closed or
  // destroyed meanwhile.
  QFuture<Answer> answer = link_->request(nextId_++, std::move(samples));
  co_return co_await answer;
}

bool SpeakerEmbeddingWorker::running() const { return !closed_ && link_->answering(); }

qint64 SpeakerEmbeddingWorker::processId() const { return closed_ ? 0 : link_->processId(); }

void SpeakerEmbeddingWorker::close() {
  if (closed_) return;
  closed_ = true;
  // From here the link deletes itself once the process has ended, so the handle must not keep the
  // pointer.
  Link* link = link_;
  link_ = nullptr;
  link->close(speaker_protocol::encodeFrame(speaker_protocol::ToWorker{speaker_protocol::Close{}}));
}
