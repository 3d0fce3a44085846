// The worker process behind both kinds of worker handle, the recogniser's (LiveSttWorker) and the
// speaker-embedding one (SpeakerEmbeddingWorker): each fault runs against both. Workers that misbehave
// are shell scripts writing frames; the test builds of the worker show that a signal interrupting their
// reads does not end them.

#include "live_stt/live_stt_protocol.h"
#include "live_stt/speaker_embedding_protocol.h"
#include "services/speech/workers/live_stt_worker.h"
#include "services/speech/workers/speaker_embedding_worker.h"
#include "support/await.h"
#include "support/qt_printers.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <memory>

#include <sys/types.h>

using test_support::awaitTask;
using test_support::waitUntil;

namespace {

bool processAlive(qint64 pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

QString vadModel() { return test_support::buildDir() + QStringLiteral("/data/assets/vad/silero_vad.onnx"); }

// How a handle is started: its program, ready limit and environment.
struct StartSetup {
  QString program;
  std::chrono::milliseconds readyTimeout = std::chrono::seconds(60);
  std::optional<QProcessEnvironment> environment;
};

// A running worker of either kind behind one face.
class AnyWorker {
 public:
  virtual ~AnyWorker() = default;
  virtual qint64 processId() const = 0;
  // A request that waits for the worker: a measurement of voiced time, an embedding. True when the
  // worker answered it; false when it completed without an answer (the worker is gone).
  virtual bool request() = 0;
  // What the handle told its owner about the worker's end.
  virtual QStringList reported() const = 0;
};

class RecogniserWorker final : public AnyWorker {
 public:
  explicit RecogniserWorker(std::unique_ptr<LiveSttWorker> worker) : worker_(std::move(worker)) {
    auto reported = reported_;
    worker_->onEnded = [reported](const LiveSttWorkerError& error) { reported->append(error.message()); };
    worker_->onError = [reported](const LiveSttWorkerError& error) { reported->append(error.message()); };
  }
  qint64 processId() const override { return worker_->processId(); }
  bool request() override {
    // A second of silence: the detector hears none of it as speech.
    return awaitTask(worker_->measureVoiced(QByteArray(32000, '\0')), std::chrono::seconds(10)).has_value();
  }
  QStringList reported() const override { return *reported_; }

 private:
  std::unique_ptr<LiveSttWorker> worker_;
  std::shared_ptr<QStringList> reported_ = std::make_shared<QStringList>();
};

class SpeakerWorker final : public AnyWorker {
 public:
  explicit SpeakerWorker(std::unique_ptr<SpeakerEmbeddingWorker> worker) : worker_(std::move(worker)) {}
  qint64 processId() const override { return worker_->processId(); }
  bool request() override {
    return awaitTask(worker_->embed(std::vector<float>(6400, 0.25f)), std::chrono::seconds(10)).has_value();
  }
  QStringList reported() const override { return {}; }

 private:
  std::unique_ptr<SpeakerEmbeddingWorker> worker_;
};

// One kind of worker: how to start it, its frames and its words.
struct Kind {
  const char* name;
  QString workerName;       // the worker's name in its failures
  QByteArray readyFrame;    // its protocol's "ready"
  QByteArray foreignFrame;  // the other kind's "ready", no message of this protocol
  QString fakeProgram;      // its test build
  bool reportsItsEnd;       // the handle tells its owner when the worker is lost
  std::function<std::unique_ptr<AnyWorker>(const StartSetup&)> spawn;  // throws AppError when the start fails
};

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

Kind recogniserKind() {
  return {"recogniser",
          QStringLiteral("live-stt worker"),
          live_stt_protocol::encodeFrame(live_stt_protocol::FromWorker{live_stt_protocol::Ready{}}),
          speaker_embedding_protocol::encodeFrame(speaker_embedding_protocol::FromWorker{speaker_embedding_protocol::Ready{3}}),
          QStringLiteral(TALLOWIN_FAKE_LIVE_STT_WORKER),
          true,
          [](const StartSetup& setup) -> std::unique_ptr<AnyWorker> {
            LiveSttWorkerOptions options;
            options.program = setup.program;
            options.readyTimeout = setup.readyTimeout;
            options.environment = setup.environment;
            return std::make_unique<RecogniserWorker>(awaitTask(LiveSttWorker::spawnDetector(vadModel(), options)));
          }};
}

Kind speakerKind() {
  return {"speakerEmbedding",
          QStringLiteral("speaker-embedding worker"),
          speaker_embedding_protocol::encodeFrame(speaker_embedding_protocol::FromWorker{speaker_embedding_protocol::Ready{3}}),
          live_stt_protocol::encodeFrame(live_stt_protocol::FromWorker{live_stt_protocol::Ready{}}),
          QStringLiteral(TALLOWIN_FAKE_SPEAKER_WORKER),
          false,
          [](const StartSetup& setup) -> std::unique_ptr<AnyWorker> {
            SpeakerEmbeddingWorkerOptions options;
            options.program = setup.program;
            options.readyTimeout = setup.readyTimeout;
            options.environment = setup.environment;
            return std::make_unique<SpeakerWorker>(
                awaitTask(SpeakerEmbeddingWorker::spawn(QStringLiteral("model.onnx"), options)));
          }};
}

// The failure of a start, empty when it succeeded.
QString startFailure(const Kind& kind, const StartSetup& setup) {
  try {
    kind.spawn(setup);
  } catch (const AppError& error) {
    return error.message();
  }
  return QString();
}

// A worker made of a shell script; `ready` and `foreign` in its folder hold the kind's frames.
class ScriptedWorker {
 public:
  ScriptedWorker(const Kind& kind, const QByteArray& script) {
    EXPECT_TRUE(dir_.isValid());
    write(QStringLiteral("ready"), kind.readyFrame);
    write(QStringLiteral("foreign"), kind.foreignFrame);
    QByteArray body = "#!/bin/sh\ncd '" + QFile::encodeName(dir_.path()) + "'\necho $$ > pid\n" + script;
    write(QStringLiteral("worker.sh"), body);
    QFile::setPermissions(program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QString program() const { return dir_.filePath(QStringLiteral("worker.sh")); }
  // The script's process id once it wrote it, else 0.
  qint64 pid() const {
    QFile file(dir_.filePath(QStringLiteral("pid")));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
  }
  StartSetup setup() const { return StartSetup{program()}; }

 private:
  void write(const QString& name, const QByteArray& bytes) {
    QFile file(dir_.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QTemporaryDir dir_;
};

class WorkerProcessFaults : public ::testing::TestWithParam<Kind> {};

// After a stream the protocol cannot read, the worker is killed, every later request completes without
// an answer and the handle stays usable until its owner drops it.
TEST_P(WorkerProcessFaults, AHandleOutlivesAWorkerThatBrokeItsStream) {
  const Kind& kind = GetParam();
  struct Case {
    const char* name;
    QByteArray afterReady;  // what the worker writes once the handle exists
  };
  const Case cases[] = {
      {"a frame longer than 16 MiB", "printf '\\377\\377\\377\\377'\n"},
      {"a frame of an unknown type", "printf '\\001\\000\\000\\000\\377'\n"},
      {"a frame of the other kind", "cat foreign\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedWorker script(kind, "cat ready\nsleep 0.3\n" + c.afterReady + "exec sleep 30\n");
    std::unique_ptr<AnyWorker> worker = kind.spawn(script.setup());
    const qint64 pid = worker->processId();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitUntil([&] { return !processAlive(pid); }, std::chrono::seconds(10)));
    // Give a deferred deletion of the link its turn before the handle is used again.
    waitUntil([] { return false; }, std::chrono::milliseconds(100));
    const QStringList expected =
        kind.reportsItsEnd ? QStringList{QStringLiteral("the %1 sent a malformed message").arg(kind.workerName)}
                           : QStringList{};
    EXPECT_EQ(worker->reported(), expected);
    EXPECT_EQ(worker->processId(), 0);
    EXPECT_FALSE(worker->request());
    worker.reset();
  }
}

// A start fails with its reason and leaves no process behind: a worker that never says it is ready is
// killed after the limit, one that breaks the stream or ends first fails the start at once.
TEST_P(WorkerProcessFaults, AStartThatDoesNotGetReadyFailsAndTheWorkerIsGone) {
  const Kind& kind = GetParam();
  struct Case {
    const char* name;
    QByteArray script;
    QString failure;  // %1: the worker's name
  };
  const Case cases[] = {
      {"silent", "exec sleep 30\n", QStringLiteral("the %1 was not ready in time")},
      {"a malformed frame", "printf '\\001\\000\\000\\000\\377'\nexec sleep 30\n",
       QStringLiteral("the %1 sent a malformed message")},
      {"the other kind's ready", "cat foreign\nexec sleep 30\n", QStringLiteral("the %1 sent a malformed message")},
      {"ends", "exit 3\n", QStringLiteral("the %1 ended before it was ready (exit code 3)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedWorker script(kind, c.script);
    StartSetup setup = script.setup();
    setup.readyTimeout = std::chrono::milliseconds(300);
    EXPECT_EQ(startFailure(kind, setup), c.failure.arg(kind.workerName));
    ASSERT_TRUE(waitUntil([&] { return script.pid() > 0; }, std::chrono::seconds(5)));
    EXPECT_TRUE(waitUntil([&] { return !processAlive(script.pid()); }, std::chrono::seconds(5)));
  }
}

// A signal that interrupts the worker while it waits for the next message does not end it: the read
// goes on and the next request is answered by the same process.
TEST_P(WorkerProcessFaults, ASignalWhileTheWorkerWaitsDoesNotEndIt) {
  const Kind& kind = GetParam();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("TALLOWIN_FAKE_INTERRUPTIBLE"), QStringLiteral("1"));
  std::unique_ptr<AnyWorker> worker = kind.spawn(StartSetup{kind.fakeProgram, std::chrono::seconds(60), environment});
  ASSERT_TRUE(worker->request());
  const qint64 pid = worker->processId();
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 5; ++i) {
    // The worker is idle between requests, waiting in read() for the next frame.
    waitUntil([] { return false; }, std::chrono::milliseconds(30));
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGUSR1), 0);
    waitUntil([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_TRUE(worker->request()) << "after signal " << i;
  }
  EXPECT_EQ(worker->processId(), pid);
  EXPECT_TRUE(processAlive(pid));
  EXPECT_TRUE(worker->reported().isEmpty()) << worker->reported().join(QStringLiteral("; ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothKinds, WorkerProcessFaults, ::testing::Values(recogniserKind(), speakerKind()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
