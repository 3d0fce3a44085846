// The system recogniser provider over a scripted recogniser: restarts between cycles, the 45 s cycle,
// retries after failed restarts, the order of queued operations, and the recogniser of this platform.

#include "services/speech/live/local_speech_provider.h"
#include "platform/speech/unavailable_speech_recognizer.h"
#include "services/speech/live/system_audio_channel.h"
#include "services/speech/speech_state_error.h"
#include "support/await.h"
#include "support/gate.h"
#include "support/manual_sleeper.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <stdexcept>
#include <vector>

using test_support::awaitTask;
using test_support::Gate;
using test_support::ManualSleeper;
using namespace std::chrono_literals;

namespace {

// Drives LocalSpeechProvider through a scripted recogniser and a manual clock, so restart delays
// are checked to the millisecond without real waiting. The provider calls the fake, which counts
// and logs the calls and keeps the callbacks; tests send results and statuses back through those
// callbacks. The fixture owns the fake, the sleeper and the provider, and collects the transcript
// events. A typical test starts listening, triggers an event, advances the sleeper and calls
// settle() before reading the counters.
class FakeRecognizer final : public SystemSpeechRecognizer {
 public:
  // Keeps both callbacks for later use; endCycle() needs the status callback, so it may run only
  // after the provider has initialised the fake.
  QCoro::Task<bool> initialize(std::function<void(const QString&)> onError,
                               std::function<void(const QString&)> onStatus) override {
    ++inits;
    errorCallback = std::move(onError);
    statusCallback = std::move(onStatus);
    co_return initOk;
  }
  QCoro::Task<QStringList> localeIds() override { co_return locales; }
  // The call is counted and logged before the gate and the scripted failure, so held and failed
  // attempts show up in listens too. The listening flag turns true only when the call gets past
  // both.
  QCoro::Task<void> listen(SystemListenOptions options) override {
    ++listens;
    log.push_back(QStringLiteral("listen"));
    lastOptions = options;
    if (holdListen && !listenGate.isOpen()) co_await listenGate;
    if (failListens > 0) {
      --failListens;
      throw std::runtime_error("listen failed");
    }
    listening = true;
  }
  QCoro::Task<void> stop() override {
    ++stops;
    log.push_back(QStringLiteral("stop"));
    listening = false;
    co_return;
  }
  bool isListening() const override { return listening; }
  bool isAvailable() const override { return initOk; }

  // The recogniser ends a cycle on its own.
  void endCycle(bool reportListening) {
    if (reportListening) statusCallback(QStringLiteral("listening"));
    // Cleared before "done" is reported, so a status callback that asks isListening() already sees
    // the cycle as ended.
    listening = false;
    statusCallback(QStringLiteral("done"));
  }

  bool initOk = true;
  QStringList locales{QStringLiteral("en_US"), QStringLiteral("zh_TW")};
  int inits = 0;
  int listens = 0;
  int stops = 0;
  // Number of coming listen() calls that throw; each failure takes one off, and at zero calls
  // succeed again.
  int failListens = 0;
  bool listening = false;
  bool holdListen = false;
  Gate listenGate;
  std::vector<QString> log;
  SystemListenOptions lastOptions;
  std::function<void(const QString&)> errorCallback;
  std::function<void(const QString&)> statusCallback;
};

class LocalSpeechProviderTest : public ::testing::Test {
 protected:
  void SetUp() override { provider_ = LocalSpeechProvider::create({recognizer_, sleeper_}); }
  // The provider's timers still waiting end once it is gone, so no wait outlives the test.
  void TearDown() override {
    provider_.reset();
    settle();
    sleeper_->advance(std::chrono::hours(1));
  }

  // Runs several rounds of the event loop so that a resumed coroutine can queue more work and have
  // it run too. The manual sleeper's time stands still here; only advance() moves it.
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  // Brings the provider to its first listen. The transcript handler is connected before settle()
  // runs the queued work, so events sent from then on are collected.
  void listen() {
    awaitTask(provider_->initialize(QStringLiteral("en-US")));
    stream_ = provider_->startListening();
    QObject::connect(stream_.get(), &TranscriptStream::transcript, [this](const TranscriptEvent& e) { events_.push_back(e); });
    settle();
  }

  int resets() const {
    int count = 0;
    for (const TranscriptEvent& event : events_) count += event.cycleReset ? 1 : 0;
    return count;
  }

  std::shared_ptr<FakeRecognizer> recognizer_ = std::make_shared<FakeRecognizer>();
  std::shared_ptr<ManualSleeper> sleeper_ = std::make_shared<ManualSleeper>();
  std::shared_ptr<LocalSpeechProvider> provider_;
  std::shared_ptr<TranscriptStream> stream_;
  std::vector<TranscriptEvent> events_;
};

TEST_F(LocalSpeechProviderTest, ListensInDictationModeWithTheMatchedLocale) {
  listen();
  ASSERT_EQ(recognizer_->listens, 1);
  // The requested "en-US" has to be matched to the fake's own spelling, "en_US".
  EXPECT_EQ(recognizer_->lastOptions.localeId, QStringLiteral("en_US"));
  EXPECT_EQ(recognizer_->lastOptions.listenFor, 45s);
  EXPECT_EQ(recognizer_->lastOptions.pauseFor, 3s);
  EXPECT_TRUE(recognizer_->lastOptions.partialResults);
  EXPECT_TRUE(recognizer_->lastOptions.autoPunctuation);
  EXPECT_FALSE(recognizer_->lastOptions.cancelOnError);

  // Three results go in and one event comes out: the first is trimmed to "hello there", while the
  // blank text and the result with no alternatives are dropped.
  recognizer_->lastOptions.onResult({{{QStringLiteral("  hello there "), 0.8}}, true});
  recognizer_->lastOptions.onResult({{{QStringLiteral("   "), 0.5}}, false});
  recognizer_->lastOptions.onResult({{}, false});
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].text, QStringLiteral("hello there"));
  EXPECT_TRUE(events_[0].isFinal);
  EXPECT_EQ(events_[0].confidence, 0.8);
  EXPECT_FALSE(events_[0].cycleReset);
}

TEST_F(LocalSpeechProviderTest, EndOfCycleRestartsOnlyAfterAHeardListening) {
  struct Case {
    const char* name;
    bool reportListening;
    int resets;
    int listensAfter;
  };
  // With "listening" reported, the end of the cycle gives one reset event at once and a second
  // listen at exactly 350 ms, not at 349. Without that report there is neither a reset nor a
  // restart.
  for (const Case& c : {Case{"heard", true, 1, 2}, Case{"notHeard", false, 0, 1}}) {
    SCOPED_TRACE(c.name);
    TearDown();  // the previous case's provider and its waits end first
    recognizer_ = std::make_shared<FakeRecognizer>();
    sleeper_ = std::make_shared<ManualSleeper>();
    events_.clear();
    SetUp();
    listen();
    recognizer_->endCycle(c.reportListening);
    EXPECT_EQ(resets(), c.resets);
    sleeper_->advance(349ms);
    settle();
    EXPECT_EQ(recognizer_->listens, 1);
    sleeper_->advance(1ms);
    settle();
    EXPECT_EQ(recognizer_->listens, c.listensAfter);
  }
}

TEST_F(LocalSpeechProviderTest, TheCycleTimerRestartsWithoutAStatus) {
  listen();
  // The recogniser is still listening when the 45 s run out, so the restart must stop it first.
  // The second listen therefore comes after 45 s + 350 ms + 150 ms, and no reset event is sent.
  sleeper_->advance(45s);
  settle();
  EXPECT_EQ(recognizer_->listens, 1);
  sleeper_->advance(350ms);  // the restart timer
  settle();
  sleeper_->advance(150ms);  // the pause after stopping the running listen
  settle();
  EXPECT_EQ(recognizer_->listens, 2);
  EXPECT_EQ(recognizer_->stops, 1);
  EXPECT_EQ(resets(), 0);
}

TEST_F(LocalSpeechProviderTest, TwoFailedRestartsReinitialiseAndRetryAfter800ms) {
  listen();
  ASSERT_EQ(recognizer_->inits, 1);
  // Calls 2 and 3 fail and call 4 succeeds. Call 2 comes 350 ms after the cycle ends, and the
  // later ones follow 800 ms apart. Only the second failure in a row initialises the recogniser
  // again, taking inits from 1 to 2.
  recognizer_->failListens = 2;
  recognizer_->endCycle(true);
  sleeper_->advance(350ms);
  settle();
  EXPECT_EQ(recognizer_->listens, 2);  // failed once
  EXPECT_EQ(recognizer_->inits, 1);
  sleeper_->advance(799ms);
  settle();
  EXPECT_EQ(recognizer_->listens, 2);
  sleeper_->advance(1ms);
  settle();
  EXPECT_EQ(recognizer_->listens, 3);  // failed twice: the recogniser is initialised again
  EXPECT_EQ(recognizer_->inits, 2);
  sleeper_->advance(800ms);
  settle();
  EXPECT_EQ(recognizer_->listens, 4);
  EXPECT_TRUE(recognizer_->listening);
}

TEST_F(LocalSpeechProviderTest, StopQueuedBehindABeginStepRunsAfterIt) {
  // Must be set before listen(), so the first begin step hangs at the gate and the stop has
  // something to queue behind.
  recognizer_->holdListen = true;
  listen();
  ASSERT_EQ(recognizer_->listens, 1);
  bool stopped = false;
  // The provider and the flag are passed as parameters, not captured: the lambda object is gone
  // after this statement while its coroutine is still suspended, so captures would dangle.
  // Parameters are kept in the coroutine's own frame.
  auto stopping = [](std::shared_ptr<LocalSpeechProvider> p, bool* stopped) -> QCoro::Task<void> {
    co_await p->stopListening();
    *stopped = true;
  }(provider_, &stopped);
  settle();
  EXPECT_FALSE(stopped);
  recognizer_->listenGate.open();
  settle();
  // Stopping includes a 150 ms pause after the recogniser's stop(), so stopListening() finishes
  // only once the clock has moved.
  sleeper_->advance(150ms);
  settle();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(recognizer_->log, (std::vector<QString>{QStringLiteral("listen"), QStringLiteral("stop")}));
  EXPECT_FALSE(recognizer_->listening);
  EXPECT_TRUE(stream_->isClosed());
}

TEST_F(LocalSpeechProviderTest, PauseTwiceStopsOnceAndResumeWhenNotPausedDoesNothing) {
  listen();
  awaitTask(provider_->resumeListening());
  EXPECT_EQ(recognizer_->listens, 1);
  // Started without awaiting, because the pause waits 150 ms on the manual sleeper and would not
  // finish until the next line advances it. The second pause below needs no advance, since it
  // returns without stopping again.
  auto pausing = provider_->pauseListening();
  sleeper_->advance(150ms);
  awaitTask(std::move(pausing));
  awaitTask(provider_->pauseListening());
  EXPECT_EQ(recognizer_->stops, 1);
  awaitTask(provider_->resumeListening());
  EXPECT_EQ(recognizer_->listens, 2);
}

TEST_F(LocalSpeechProviderTest, ResumeWhoseListenFailsRestartsInsteadOfFailing) {
  listen();
  auto pausing = provider_->pauseListening();
  sleeper_->advance(150ms);
  awaitTask(std::move(pausing));
  // The failed listen inside resumeListening() is call 2. It is not thrown to the caller but
  // followed by a restart after 350 ms, which makes call 3.
  recognizer_->failListens = 1;
  EXPECT_NO_THROW(awaitTask(provider_->resumeListening()));
  EXPECT_EQ(recognizer_->listens, 2);
  sleeper_->advance(350ms);
  settle();
  EXPECT_EQ(recognizer_->listens, 3);
  EXPECT_TRUE(recognizer_->listening);
}

TEST_F(LocalSpeechProviderTest, SecondStartFailsWithAlreadyRunning) {
  listen();
  EXPECT_THROW(provider_->startListening(), SpeechStateError);
}

TEST(LocalSpeechProviderOnThisPlatform, InitializeFailsWithPermissionOffAndSystemAudioIsNeverSubscribed) {
  auto provider = LocalSpeechProvider::create({std::make_shared<UnavailableSpeechRecognizer>(), nullptr});
  try {
    awaitTask(provider->initialize(QStringLiteral("en-US")));
    // FAIL() records the failure and returns from the test without throwing, so the catch below
    // cannot mistake it for the expected error.
    FAIL() << "initialize must fail without a system recogniser";
  } catch (const SpeechStateError& error) {
    EXPECT_EQ(error.reason(), SpeechStateError::Reason::permissionOff);
    EXPECT_EQ(error.message(),
              QStringLiteral("Microphone or speech recognition permission is off. Allow it in system settings and try "
                             "again."));
  }
  // Even a provider that initialises successfully must leave the system audio channel without
  // listeners.
  auto fake = std::make_shared<FakeRecognizer>();
  auto working = LocalSpeechProvider::create({fake, std::make_shared<ManualSleeper>()});
  awaitTask(working->initialize(QStringLiteral("en-US")));
  EXPECT_EQ(SystemAudioChannel::instance().listenerCount(), 0);
}

// A map comes through unchanged; a plain string such as "reset" or an invalid QVariant gives an
// empty map instead of an error.
TEST(SystemAudioChannelEvents, MapsPassAndAnythingElseBecomesEmpty) {
  const QVariantMap result{{QStringLiteral("type"), QStringLiteral("result")}, {QStringLiteral("text"), QStringLiteral("x")}};
  EXPECT_EQ(SystemAudioChannel::toEvent(result), result);
  EXPECT_TRUE(SystemAudioChannel::toEvent(QVariant(QStringLiteral("reset"))).isEmpty());
  EXPECT_TRUE(SystemAudioChannel::toEvent(QVariant()).isEmpty());
}

}  // namespace
