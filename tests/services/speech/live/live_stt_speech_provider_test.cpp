// The on-device speech provider over a scripted recogniser backend: backlog bound, offsets, generations,
// switches of language and engine, flush limits and the notices on the stream.

#include "services/speech/live/live_stt_speech_provider.h"
#include "services/speech/live/stt_notice.h"
#include "services/speech/models/live_stt_model.h"
#include "services/speech/speech_state_error.h"
#include "support/await.h"
#include "support/gate.h"
#include "support/manual_sleeper.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

using test_support::awaitTask;
using test_support::Gate;
using test_support::ManualSleeper;
using namespace std::chrono_literals;

namespace {

// Plays the capture: a test emits chunk by hand, and the checks right after an emit rely on the
// provider handling it within that call. Since Q_OBJECT stands in a .cpp file, the .moc include at
// the end of the file is needed for the signal to link.
class PcmSource : public QObject {
  Q_OBJECT
 signals:
  void chunk(const QByteArray& pcm);
};

// One feed call as the provider made it. The sample bytes are not kept, since the tests compare
// positions and sizes; the defaulted comparison lets gtest compare whole lists of calls.
struct Fed {
  qint64 offset;
  qsizetype size;
  friend bool operator==(const Fed&, const Fed&) = default;
};

// Records what the provider asks of a recogniser. The callbacks it inherits (onResult,
// onProcessed, onError, onFailed) are called by the tests themselves, which so decide when the
// recogniser answers or fails.
class FakeBackend final : public LiveSttBackend {
 public:
  void feed(const QByteArray& pcm, qint64 byteOffset) override { fed.push_back({byteOffset, pcm.size()}); }
  QCoro::Task<void> flush() override {
    // Counted before the wait, so a flush that hangs is seen as well.
    ++flushes;
    if (!flushGate.isOpen()) co_await flushGate;
  }
  void setLanguage(const QString& language) override { languages.push_back(language); }
  void close() override {
    ++closes;
    // Releases a flush that still waits at the gate; without this its coroutine would stay
    // suspended after the close.
    flushGate.open();
  }

  std::vector<Fed> fed;
  std::vector<QString> languages;
  int flushes = 0;
  int closes = 0;
  Gate flushGate;  // flushes hang until it opens (or the backend is closed)
};

// Makes one FakeBackend per successful start and lets a test hold, fail or refuse the steps of a
// preparation. The flags are read when a step runs, so a test sets them before listen() or between
// two listens.
class FakeBackends final : public LiveSttBackendFactory {
 public:
  QCoro::Task<bool> isModelReady(LiveSttEngine engine) override { co_return engine == LiveSttEngine::senseVoice ? senseVoiceReady : whisperReady; }
  QCoro::Task<std::optional<LiveSttDownloadError>> heldBackDownload(LiveSttEngine) override { co_return heldBack; }
  QCoro::Task<LiveSttPaths> ensureModel(LiveSttEngine engine, std::function<void()> onDownloading) override {
    // Noted before anything can suspend or throw, so the list counts attempts, including those
    // that fail later.
    ensured.push_back(engine);
    const bool ready = engine == LiveSttEngine::senseVoice ? senseVoiceReady : whisperReady;
    if (!ready) {
      // The announcement comes before the wait at the gate, so a test can see the notice while the
      // download is still held.
      if (bytesArrive) {
        onDownloading();
      } else {
        // Kept in the order of the calls: index 0 belongs to the first download, index 1 to the
        // second.
        firstBytes.push_back(std::move(onDownloading));
      }
    }
    // One gate serves every held download, so opening it lets all of them go on, whatever their
    // engine.
    if (holdDownload && !download.isOpen()) co_await download;
    // Checked before downloadFailure, so a test that wants its own exception thrown must leave
    // failDownload off.
    if (failDownload) throw std::runtime_error("download failed");
    if (downloadFailure) std::rethrow_exception(downloadFailure);
    LiveSttPaths paths;
    paths.engine = engine;
    co_return paths;
  }
  QCoro::Task<std::shared_ptr<LiveSttBackend>> start(QString language, LiveSttPaths paths) override {
    // Thrown before anything is recorded: a refused start leaves the started lists and backends as
    // they were, and index 0 still means the first backend that really started.
    if (refuseStart) throw LiveSttSetRefused("the recogniser refused the set");
    startedLanguages.push_back(language);
    startedEngines.push_back(paths.engine);
    auto backend = std::make_shared<FakeBackend>();
    // The factory shares ownership, so a test can look at a backend, for instance at its closes,
    // after the provider has let go of it.
    backends.push_back(backend);
    co_return backend;
  }

  bool senseVoiceReady = true;
  bool whisperReady = true;
  // Holds ensureModel for a set that is ready too, not just for a missing one.
  bool holdDownload = false;
  // A missing set's first bytes arrive at once; else each download's call for them is kept in firstBytes.
  bool bytesArrive = true;
  std::vector<std::function<void()>> firstBytes;
  bool failDownload = false;
  std::exception_ptr downloadFailure;  // what the download fails with, when set
  std::optional<LiveSttDownloadError> heldBack;
  bool refuseStart = false;
  Gate download;
  std::vector<LiveSttEngine> ensured;
  std::vector<QString> startedLanguages;
  std::vector<LiveSttEngine> startedEngines;
  std::vector<std::shared_ptr<FakeBackend>> backends;
};

// What one stream told its listener. The slots hold the record by shared pointer, so a test that
// puts a new Recorded in place starts with empty lists while an older stream still writes to its
// own.
struct Recorded {
  std::vector<TranscriptEvent> events;
  std::vector<QString> errors;
  std::vector<SttNoticeKind> kinds;  // of the errors
  bool done = false;
};

class LiveSttSpeechProviderTest : public ::testing::Test {
 protected:
  // Builds the provider from the current backends_ and sleeper_. FlushLimitsOfPauseAndStop
  // replaces both and calls this again by hand.
  void SetUp() override {
    LiveSttSpeechProvider::Options options;
    options.backends = backends_;
    options.sleeper = sleeper_;
    options.loadTraditional = []() -> QCoro::Task<LiveSttSpeechProvider::TextConverter> {
      // The prefix stands for the conversion to traditional characters, so a test can read from
      // the text whether the converter was applied.
      co_return [](const QString& text) { return QStringLiteral("T:") + text; };
    };
    provider_ = LiveSttSpeechProvider::create(std::move(options));
  }

  // Runs queued work that may queue more work, hence several rounds. It waits for no condition and
  // is enough just because the fakes need no real time.
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  // Initialises, starts and records a stream. The slots are connected after startListening returns
  // and before the event loop runs again, so a notice emitted inside startListening itself would
  // be missed. On return the preparation has gone as far as the fakes let it.
  std::shared_ptr<TranscriptStream> listen(const QString& language) {
    awaitTask(provider_->initialize(language));
    auto stream = provider_->startListening();
    QObject::connect(stream.get(), &TranscriptStream::transcript, [r = recorded_](const TranscriptEvent& e) { r->events.push_back(e); });
    QObject::connect(stream.get(), &TranscriptStream::error, [r = recorded_](const QString& m, SttNoticeKind kind) {
      r->errors.push_back(m);
      r->kinds.push_back(kind);
    });
    QObject::connect(stream.get(), &TranscriptStream::done, [r = recorded_] { r->done = true; });
    settle();
    return stream;
  }

  // at() throws when no such backend was started, so a wrong expectation ends in a failed test and
  // not in a bad read.
  FakeBackend& backend(size_t index = 0) { return *backends_->backends.at(index); }

  std::shared_ptr<FakeBackends> backends_ = std::make_shared<FakeBackends>();
  std::shared_ptr<ManualSleeper> sleeper_ = std::make_shared<ManualSleeper>();
  std::shared_ptr<LiveSttSpeechProvider> provider_;
  std::shared_ptr<Recorded> recorded_ = std::make_shared<Recorded>();
  PcmSource pcm_;
};

TEST_F(LiveSttSpeechProviderTest, BacklogBoundDropsWhatWouldOverflowAndFeedsWhatFits) {
  provider_->attachPcm(PcmSignal(&pcm_, &PcmSource::chunk), 0);
  auto stream = listen(QStringLiteral("en-US"));
  ASSERT_TRUE(provider_->hasBackend());
  emit pcm_.chunk(QByteArray(1'900'000, '\0'));
  // Nothing has been reported as processed yet, so the whole chunk counts as backlog. The next one
  // would make 1,900,000 + 32,000 = 1,932,000 and is refused; the one after makes 1,900,000 +
  // 20,000 = 1,920,000, which still fits.
  ASSERT_EQ(provider_->backlogBytes(), 1'900'000);
  emit pcm_.chunk(QByteArray(32'000, '\0'));   // would exceed 1,920,000: dropped
  emit pcm_.chunk(QByteArray(20'000, '\0'));   // exactly up to the bound: fed
  EXPECT_EQ(backend().fed, (std::vector<Fed>{{0, 1'900'000}, {1'932'000, 20'000}}))
      << "a dropped chunk still moves the offsets on";
  EXPECT_EQ(provider_->backlogBytes(), LiveSttSpeechProvider::maxBacklogBytes);

  // The backlog falls from 1,920,000 to 20,000, so the next 32,000 fit and give 52,000. Their
  // offset is 1,932,000 + 20,000 = 1,952,000, counted over everything emitted, dropped or not.
  backend().onProcessed(1'900'000);
  emit pcm_.chunk(QByteArray(32'000, '\0'));
  EXPECT_EQ(backend().fed.back(), (Fed{1'952'000, 32'000}));
  EXPECT_EQ(provider_->backlogBytes(), 52'000);
}

TEST_F(LiveSttSpeechProviderTest, ChunksBeforeTheBackendIsReadyAreDroppedAndResultsKeepAbsoluteTimes) {
  // A missing set whose download is held: the notice comes at once, but no backend exists until
  // the gate opens.
  backends_->whisperReady = false;
  backends_->holdDownload = true;
  provider_->attachPcm(PcmSignal(&pcm_, &PcmSource::chunk), 0);
  auto stream = listen(QStringLiteral("en-US"));
  ASSERT_EQ(recorded_->errors, (std::vector<QString>{SttNotice::modelDownloading(LiveSttEngine::whisperBase).message}));
  EXPECT_EQ(recorded_->kinds, (std::vector<SttNoticeKind>{SttNoticeKind::modelDownloading}));
  EXPECT_TRUE(recorded_->errors[0].contains(QStringLiteral("160")));
  emit pcm_.chunk(QByteArray(3200, '\0'));
  emit pcm_.chunk(QByteArray(3200, '\0'));
  backends_->download.open();
  settle();
  ASSERT_TRUE(provider_->hasBackend());
  emit pcm_.chunk(QByteArray(3200, '\0'));
  // The two dropped chunks still count, 2 x 3200 = 6400, so the first chunk fed starts there.
  EXPECT_EQ(backend().fed, (std::vector<Fed>{{6400, 3200}}));
  backend().onResult(LiveSttResult{QStringLiteral("hello"), 200});
  ASSERT_EQ(recorded_->events.size(), 1u);
  EXPECT_EQ(recorded_->events[0].text, QStringLiteral("hello"));
  EXPECT_TRUE(recorded_->events[0].isFinal);
  // The time from the backend reaches the event unchanged: the provider must not add the dropped
  // audio a second time, as the offset given to feed already contains it.
  EXPECT_EQ(recorded_->events[0].startMs, 200);
  EXPECT_FALSE(recorded_->events[0].confidence.has_value());
}

TEST_F(LiveSttSpeechProviderTest, DownloadNoticeNamesTheSizeOfTheEngine) {
  // Just the SenseVoice set is missing. Had ja-JP chosen Whisper, no download would be announced
  // and the count below would fail.
  backends_->senseVoiceReady = false;
  auto stream = listen(QStringLiteral("ja-JP"));
  ASSERT_EQ(recorded_->errors.size(), 1u);
  EXPECT_TRUE(recorded_->errors[0].contains(QStringLiteral("240"))) << recorded_->errors[0].toStdString();
}

// A download is announced when its first bytes arrive, and only while its preparation is the current one:
// not after a switch of engine began another, nor after the stop.
TEST_F(LiveSttSpeechProviderTest, TheFirstBytesOfTheCurrentDownloadAnnounceIt) {
  // With both flags set, the downloads hang and their first-byte callbacks lie in firstBytes, to
  // be called in an order the test picks.
  backends_->bytesArrive = false;
  backends_->holdDownload = true;
  backends_->whisperReady = false;
  backends_->senseVoiceReady = false;
  auto stream = listen(QStringLiteral("en-US"));
  // English uses Whisper and Korean SenseVoice, so this begins a second preparation while the
  // first still hangs.
  awaitTask(provider_->setLanguage(QStringLiteral("ko")));
  settle();
  ASSERT_EQ(backends_->firstBytes.size(), 2u);
  EXPECT_TRUE(recorded_->kinds.empty()) << "nothing arrived yet";
  backends_->firstBytes[0]();
  EXPECT_TRUE(recorded_->kinds.empty()) << "the Whisper download was left for SenseVoice";
  backends_->firstBytes[1]();
  EXPECT_EQ(recorded_->errors, (std::vector<QString>{SttNotice::modelDownloading(LiveSttEngine::senseVoice).message}));
  awaitTask(provider_->stopListening());
  // The same callback that was announced a moment ago now has no effect, because the stop ended
  // its preparation.
  backends_->firstBytes[1]();
  EXPECT_EQ(recorded_->errors.size(), 1u) << "bytes after the stop";
  // Lets the two held downloads run to their end before the fixture goes away.
  backends_->download.open();
  settle();
}

TEST_F(LiveSttSpeechProviderTest, AStalePreparationClosesItsBackend) {
  backends_->holdDownload = true;
  backends_->whisperReady = false;
  auto stream = listen(QStringLiteral("en-US"));
  // A switch of engine prepares anew while the first download still runs.
  awaitTask(provider_->setLanguage(QStringLiteral("ko")));
  // Both preparations wait at this one gate and both go on to start a backend. The older one finds
  // out that it is outdated after its start, so it has a backend to close.
  backends_->download.open();
  settle();
  ASSERT_EQ(backends_->backends.size(), 2u);
  EXPECT_EQ(backends_->startedEngines, (std::vector<LiveSttEngine>{LiveSttEngine::whisperBase, LiveSttEngine::senseVoice}));
  EXPECT_EQ(backend(0).closes, 1) << "the older preparation's backend";
  EXPECT_EQ(backend(1).closes, 0);
  ASSERT_TRUE(provider_->hasBackend());
}

// zh-TW and zh-CN differ in the conversion alone, which the provider applies to each result as it
// arrives: the first text carries the prefix, the second, after the switch, does not.
TEST_F(LiveSttSpeechProviderTest, SwitchWithinTheEngineKeepsTheWorkerAndConversionFollowsAtOnce) {
  auto stream = listen(QStringLiteral("zh-TW"));
  ASSERT_TRUE(provider_->hasBackend());
  backend().onResult(LiveSttResult{QStringLiteral("a"), 0});
  awaitTask(provider_->setLanguage(QStringLiteral("zh-CN")));
  backend().onResult(LiveSttResult{QStringLiteral("b"), 10});
  EXPECT_EQ(backends_->backends.size(), 1u);
  EXPECT_EQ(backend().flushes, 0);
  EXPECT_TRUE(backend().languages.empty()) << "zh-TW and zh-CN both run the recogniser in zh";
  ASSERT_EQ(recorded_->events.size(), 2u);
  EXPECT_EQ(recorded_->events[0].text, QStringLiteral("T:a"));
  EXPECT_EQ(recorded_->events[1].text, QStringLiteral("b"));

  // Japanese stays with SenseVoice, so the running backend is told the new language, without its
  // region, and no new one is started.
  awaitTask(provider_->setLanguage(QStringLiteral("ja-JP")));
  EXPECT_EQ(backend().languages, (std::vector<QString>{QStringLiteral("ja")}));
}

TEST_F(LiveSttSpeechProviderTest, SwitchOfEngineFlushesClosesAndPreparesWhisperBase) {
  provider_->attachPcm(PcmSignal(&pcm_, &PcmSource::chunk), 0);
  auto stream = listen(QStringLiteral("zh-TW"));
  emit pcm_.chunk(QByteArray(3200, '\0'));
  // Opened beforehand because the switch waits for the flush, and the sleeper, moved by hand
  // alone, would not bring its limit to pass here.
  backend().flushGate.open();
  awaitTask(provider_->setLanguage(QStringLiteral("en-US")));
  EXPECT_EQ(backend(0).flushes, 1);
  EXPECT_EQ(backend(0).closes, 1);
  settle();
  ASSERT_EQ(backends_->backends.size(), 2u);
  EXPECT_EQ(backends_->startedEngines.back(), LiveSttEngine::whisperBase);
  EXPECT_EQ(backends_->startedLanguages.back(), QStringLiteral("en"));
  // The first backend never reported its 3200 bytes as processed; they must leave the backlog with
  // it, or they would narrow the bound for its successor.
  EXPECT_EQ(provider_->backlogBytes(), 0);
  emit pcm_.chunk(QByteArray(3200, '\0'));
  // Offsets belong to the recording and not to a backend, so the new one begins at 3200.
  EXPECT_EQ(backend(1).fed, (std::vector<Fed>{{3200, 3200}}));
}

// The flush gate stays closed, so just the limit can end the wait: a pause is unfinished after
// 4,999 ms and finished after 5,000 ms, a stop likewise at 29,999 and 30,000 ms.
TEST_F(LiveSttSpeechProviderTest, FlushLimitsOfPauseAndStop) {
  struct Case {
    const char* name;
    std::chrono::milliseconds limit;
    bool stop;
  };
  for (const Case& c : {Case{"pause", 5s, false}, Case{"stop", 30s, true}}) {
    SCOPED_TRACE(c.name);
    // New fakes for each round: with the old ones backend() would return the backend of the round
    // before, and the sleeper would keep the time already advanced.
    backends_ = std::make_shared<FakeBackends>();
    sleeper_ = std::make_shared<ManualSleeper>();
    SetUp();
    auto stream = listen(QStringLiteral("en-US"));
    bool finished = false;
    // Provider, flag and pointer are parameters and not captures. A coroutine copies its
    // parameters into its frame, whereas captures live in the lambda object, a temporary that is
    // gone at the end of this statement while the coroutine is still suspended.
    auto task = [](std::shared_ptr<LiveSttSpeechProvider> p, bool stop, bool* finished) -> QCoro::Task<void> {
      if (stop) {
        co_await p->stopListening();
      } else {
        co_await p->pauseListening();
      }
      *finished = true;
    }(provider_, c.stop, &finished);
    // The pause or stop must have reached its wait on the sleeper before time is moved.
    settle();
    sleeper_->advance(c.limit - 1ms);
    EXPECT_FALSE(finished);
    sleeper_->advance(1ms);
    EXPECT_TRUE(finished);
    // A stop ends the stream even though the flush never finished; a pause leaves it open.
    EXPECT_EQ(recorded_->done, c.stop);
    // Lets the abandoned flush finish before the next round drops this backend.
    backend().flushGate.open();
    recorded_ = std::make_shared<Recorded>();
  }
}

TEST_F(LiveSttSpeechProviderTest, PauseTwiceFlushesOnceAndPausedAudioIsDropped) {
  provider_->attachPcm(PcmSignal(&pcm_, &PcmSource::chunk), 0);
  auto stream = listen(QStringLiteral("en-US"));
  backend().flushGate.open();
  awaitTask(provider_->pauseListening());
  awaitTask(provider_->pauseListening());
  // The second pause finds the provider already paused and must not flush again.
  EXPECT_EQ(backend().flushes, 1);
  emit pcm_.chunk(QByteArray(3200, '\0'));
  EXPECT_TRUE(backend().fed.empty());
  awaitTask(provider_->resumeListening());
  emit pcm_.chunk(QByteArray(3200, '\0'));
  // The chunk dropped during the pause moved the offset on, so the first one after the resume
  // starts at 3200.
  EXPECT_EQ(backend().fed, (std::vector<Fed>{{3200, 3200}}));
}

TEST_F(LiveSttSpeechProviderTest, StopDuringDownloadClosesTheStreamAtOnceAndTheLateBackend) {
  backends_->holdDownload = true;
  backends_->whisperReady = false;
  auto stream = listen(QStringLiteral("en-US"));
  // No backend exists yet, so there is nothing to flush and the stop need not wait for the held
  // download.
  awaitTask(provider_->stopListening());
  EXPECT_TRUE(recorded_->done);
  EXPECT_TRUE(stream->isClosed());
  backends_->download.open();
  settle();
  ASSERT_EQ(backends_->backends.size(), 1u);
  // The download goes on after the stop and still starts a backend, which nobody would use; the
  // provider must close it or its worker would live on.
  EXPECT_EQ(backend().closes, 1);
  EXPECT_FALSE(provider_->hasBackend());
}

TEST_F(LiveSttSpeechProviderTest, ResultsAfterStopAreDropped) {
  auto stream = listen(QStringLiteral("en-US"));
  backend().flushGate.open();
  // A reference of the test's own, so a result can still be delivered through this backend after
  // the stop.
  const std::shared_ptr<FakeBackend> kept = backends_->backends[0];
  awaitTask(provider_->stopListening());
  kept->onResult(LiveSttResult{QStringLiteral("late"), 0});
  EXPECT_TRUE(recorded_->events.empty());
}

// Checks reason and message together, as callers may act on one and show the other.
TEST_F(LiveSttSpeechProviderTest, SecondStartFailsWithAlreadyRunning) {
  auto stream = listen(QStringLiteral("en-US"));
  try {
    provider_->startListening();
    FAIL() << "a second start must fail";
  } catch (const SpeechStateError& error) {
    EXPECT_EQ(error.reason(), SpeechStateError::Reason::alreadyRunning);
    EXPECT_EQ(error.message(), QStringLiteral("Speech recognition is already running"));
  }
}

// A failed download and a set on disk that the recogniser refuses are told apart: only the second is
// damaged and to be downloaded again.
TEST_F(LiveSttSpeechProviderTest, ASetTheRecogniserRefusesIsToldAsDamaged) {
  // The set counts as ready, so ensureModel announces nothing and the refusal at the start is the
  // single notice.
  backends_->refuseStart = true;
  auto stream = listen(QStringLiteral("en-US"));
  EXPECT_EQ(recorded_->errors, (std::vector<QString>{SttNotice::modelDamaged().message}));
  EXPECT_EQ(recorded_->kinds, (std::vector<SttNoticeKind>{SttNoticeKind::modelDamaged}));
  EXPECT_TRUE(provider_->isListening());
  EXPECT_FALSE(provider_->hasBackend());
  awaitTask(provider_->stopListening());
}

// Files from an address set by hand that the recogniser refused are told as another version, not as a
// failed download: after their download, and at a later start whose download is held back, where
// nothing is downloaded and no download is announced.
TEST_F(LiveSttSpeechProviderTest, FilesOfAnotherVersionAreToldSoAndAHeldBackDownloadIsNotAnnounced) {
  LiveSttDownloadError refused("the recogniser refused the files", LiveSttDownloadError::Retry::futile,
                               LiveSttDownloadError::Cause::otherVersion);
  const struct {
    const char* name;
    bool heldBack;
    std::vector<SttNoticeKind> kinds;
    size_t downloads;
  } cases[] = {
      {"downloaded and refused", false, {SttNoticeKind::modelDownloading, SttNoticeKind::modelOtherVersion}, 1},
      {"held back", true, {SttNoticeKind::modelOtherVersion}, 0},
  };
  // The rounds share one provider, so each must end with a stop before the next can start.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorded_ = std::make_shared<Recorded>();
    backends_->ensured.clear();
    backends_->senseVoiceReady = false;
    backends_->whisperReady = false;
    backends_->downloadFailure = std::make_exception_ptr(refused);
    // Not reset afterwards, so the held-back round has to stay the last one.
    if (c.heldBack) backends_->heldBack = refused;
    auto stream = listen(QStringLiteral("en-US"));
    EXPECT_EQ(recorded_->kinds, c.kinds);
    EXPECT_EQ(recorded_->errors.back(), SttNotice::modelOtherVersion().message);
    // For the held-back round this is 0: the provider learns of the earlier failure before it asks
    // for the model, and ensureModel is not called.
    EXPECT_EQ(backends_->ensured.size(), c.downloads);
    EXPECT_TRUE(provider_->isListening());
    EXPECT_FALSE(provider_->hasBackend());
    awaitTask(provider_->stopListening());
  }
}

TEST_F(LiveSttSpeechProviderTest, FailuresOfPreparationAndOfTheRecogniser) {
  // A failed download: one notice, listening goes on without a backend.
  backends_->failDownload = true;
  // Both sets count as ready here, so no download is announced before the failure.
  auto stream = listen(QStringLiteral("en-US"));
  EXPECT_EQ(recorded_->errors, (std::vector<QString>{SttNotice::modelFailed().message}));
  EXPECT_EQ(recorded_->kinds, (std::vector<SttNoticeKind>{SttNoticeKind::modelFailed}));
  EXPECT_TRUE(provider_->isListening());
  EXPECT_FALSE(provider_->hasBackend());
  awaitTask(provider_->stopListening());

  // A model root whose folder another account holds (or whose owner cannot be found out): the notice
  // names the folder and says what an administrator must do, as the speech-model sheet does.
  for (const auto cause : {LiveSttDownloadError::Cause::untrustedFolder, LiveSttDownloadError::Cause::cannotCheck}) {
    // Switched off because ensureModel checks it first and would hide the exception set below.
    backends_->failDownload = false;
    LiveSttDownloadError held("held by another account", LiveSttDownloadError::Retry::futile, cause);
    // The notice takes the folder it names from the file carried by the error.
    held.setFile(QStringLiteral("/srv/programdata/Tallowin/penwick"));
    backends_->downloadFailure = std::make_exception_ptr(held);
    recorded_ = std::make_shared<Recorded>();
    stream = listen(QStringLiteral("en-US"));
    // The flag separates a folder known to belong to another account from one whose owner could
    // not be found out. Both are of kind modelFailed, so just the text can differ.
    const SttNotice expected = SttNotice::modelFolderNotTrusted(
        QStringLiteral("/srv/programdata/Tallowin/penwick"), cause == LiveSttDownloadError::Cause::untrustedFolder);
    EXPECT_EQ(recorded_->errors, (std::vector<QString>{expected.message}));
    EXPECT_EQ(recorded_->kinds, (std::vector<SttNoticeKind>{SttNoticeKind::modelFailed}));
    EXPECT_TRUE(expected.message.contains(QDir::toNativeSeparators(QStringLiteral("/srv/programdata/Tallowin/penwick"))));
    awaitTask(provider_->stopListening());
  }
  // Left set, it would fail the next preparation as well.
  backends_->downloadFailure = nullptr;

  // A recogniser lost after its start: one notice, the backend goes, audio keeps its offsets; a failed
  // segment alone changes nothing.
  backends_->failDownload = false;
  recorded_ = std::make_shared<Recorded>();
  provider_->attachPcm(PcmSignal(&pcm_, &PcmSource::chunk), 0);
  stream = listen(QStringLiteral("en-US"));
  emit pcm_.chunk(QByteArray(3200, '\0'));
  // onError concerns one segment and leaves the recogniser in use; onFailed below means that it
  // has ended.
  backend(0).onError(std::make_exception_ptr(std::runtime_error("segment")));
  EXPECT_TRUE(recorded_->errors.empty());
  EXPECT_TRUE(provider_->hasBackend());
  backend(0).onFailed(std::make_exception_ptr(std::runtime_error("ended")));
  // The model was downloaded and ran: the notice says that the live transcript stopped, not that the
  // download failed.
  EXPECT_EQ(recorded_->errors, (std::vector<QString>{SttNotice::recogniserLost().message}));
  EXPECT_EQ(recorded_->kinds, (std::vector<SttNoticeKind>{SttNoticeKind::recogniserLost}));
  EXPECT_NE(SttNotice::recogniserLost().message, SttNotice::modelFailed().message);
  EXPECT_FALSE(provider_->hasBackend());
  // The 3200 bytes fed before the loss will not be processed any more and must not stay in the
  // backlog.
  EXPECT_EQ(provider_->backlogBytes(), 0);
  EXPECT_EQ(backend(0).closes, 1);
  EXPECT_TRUE(provider_->isListening());
  emit pcm_.chunk(QByteArray(3200, '\0'));
  // Still the one chunk from before the loss: later audio is not sent to a backend that has ended.
  EXPECT_EQ(backend(0).fed.size(), 1u);
}

}  // namespace

#include "live_stt_speech_provider_test.moc"
