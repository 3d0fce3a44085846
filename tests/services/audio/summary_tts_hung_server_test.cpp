// Reading aloud through the Qt adaptor and speech-dispatcher while the sound server hangs (SIGSTOP of a
// PulseAudio of the test's own, with a speech-dispatcher of its own speaking into it): a read-aloud's
// start (the engine made then too), a stop and a second text keep the calling thread going (its 20 ms
// timer never waits 1 s), the service says it waits for the sound system, and once the server answers the
// speech is heard (or, after the stop, nothing is); an engine that goes meanwhile leaves its thread
// behind without a wait.

#include "platform/tts/sound_server_probe.h"
#include "support/await.h"
#include "support/read_aloud_server_test.h"
#include "support/tick_gaps.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStringList>
#include <QTextToSpeech>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>
#include <thread>

using test_support::awaitTask;
using test_support::waitUntil;
using namespace std::chrono_literals;

namespace {

// About four seconds of speech, and about one.
const QString kLongText = QStringLiteral("Plants turn light into sugar and oxygen in their leaves, and animals eat the plants.");
const QString kShortText = QStringLiteral("Hello there.");

class SummaryTtsHungServerTest : public test_support::ReadAloudServerTest {
 protected:
  void TearDown() override {
    if (continuing.joinable()) continuing.join();
    ReadAloudServerTest::TearDown();
  }

  // Stops the sound server now and continues it after `time` (or at `resumeNow`) from a thread of the
  // test's own, so that a calling thread held by the engine shows as one long gap between ticks instead of
  // a test that hangs.
  void stallFor(std::chrono::milliseconds time) {
    if (continuing.joinable()) continuing.join();
    ASSERT_TRUE(server.sound().stall());
    const qint64 pid = server.sound().pid();
    stalledAt.start();
    stallMs = time.count();
    resumedFlag = false;
    {
      std::lock_guard lock(resumeMutex);
      resumeAsked = false;
    }
    continuing = std::thread([this, pid, time] {
      std::unique_lock lock(resumeMutex);
      resumeWake.wait_for(lock, time, [this] { return resumeAsked; });
      ::kill(static_cast<pid_t>(pid), SIGCONT);
      resumedFlag = true;
    });
  }
  // Continues the server now.
  void resumeNow() {
    {
      std::lock_guard lock(resumeMutex);
      resumeAsked = true;
    }
    resumeWake.notify_all();
    if (continuing.joinable()) continuing.join();
  }
  // Whether the thread has continued the server.
  bool resumed() const { return resumedFlag || (stalledAt.isValid() && stalledAt.elapsed() > stallMs); }

  std::thread continuing;
  std::mutex resumeMutex;
  std::condition_variable resumeWake;
  bool resumeAsked = false;
  std::atomic<bool> resumedFlag = false;
  QElapsedTimer stalledAt;
  qint64 stallMs = 0;
};

// The page's case: read-aloud pressed while the server hangs. The card says it waits and the speech is
// heard once the server answers, to its end.
TEST_F(SummaryTtsHungServerTest, AStartWaitsForTheServerAndIsSpokenOnceItAnswers) {
  test_support::TickGaps gaps;
  stallFor(60s);  // continued below, once the waiting has been seen
  makeService();  // pressed for the first time: the engine is made now
  QCoro::Task<void> reading = speak(kShortText);
  EXPECT_TRUE(service->speaking());
  const bool saidSo = waitUntil([&] { return service->waiting(); }, 6s);
  EXPECT_LT(gaps.longestMs(), 1'000) << "the calling thread was held";
  ASSERT_TRUE(saidSo);
  EXPECT_FALSE(resumed()) << "the server answered before the wait was told";
  EXPECT_FALSE(listener->heard());
  resumeNow();

  ASSERT_TRUE(waitUntil([&] { return !endings.isEmpty(); }, 40s));
  EXPECT_EQ(endings, QStringList{QStringLiteral("completed")}) << failures.join(QStringLiteral("; ")).toStdString();
  EXPECT_TRUE(listener->heard()) << "nothing was heard after the server answered";
  EXPECT_FALSE(service->speaking());
  EXPECT_FALSE(service->waiting());
  EXPECT_EQ(waiting, (QList<bool>{true, false}));
  EXPECT_LT(gaps.longestMs(), 1'000) << "the calling thread was held";
}

// A stop while it waits: the card stops waiting at once, and nothing is spoken once the server answers;
// also when a second text waited behind the first (its say queued behind the first one's stop). A text
// read afterwards is heard, so the listener hears what plays.
TEST_F(SummaryTtsHungServerTest, AStopWhileItWaitsLeavesNothingToBeSpokenLater) {
  struct Case {
    const char* label;
    QStringList texts;
  };
  const Case cases[] = {
      {"one text", {kLongText}},
      {"a second text behind the first", {kLongText, kLongText}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    makeService();
    listener->reset();
    test_support::TickGaps gaps;
    // Stopped until the test has stopped the reading: under load the two texts' waits take many seconds.
    stallFor(60s);
    std::vector<QCoro::Task<void>> readings;
    for (const QString& text : c.texts) {
      readings.push_back(speak(text));
      const bool saidSo = waitUntil([&] { return service->waiting(); }, 6s);
      EXPECT_LT(gaps.longestMs(), 1'000) << "the calling thread was held";
      ASSERT_TRUE(saidSo);
    }
    awaitTask(service->stop());
    EXPECT_FALSE(service->speaking());
    EXPECT_FALSE(service->waiting());
    EXPECT_LT(gaps.longestMs(), 1'000) << "the calling thread was held by the stop";
    EXPECT_FALSE(resumed()) << "the server answered before the stop";
    resumeNow();

    // Nothing is heard for as long as the text would have played after the server answered.
    waitUntil([] { return false; }, 6s);
    EXPECT_FALSE(listener->heard()) << "heard for " << listener->loudSpanMs() << " ms after the stop";
    EXPECT_FALSE(endings.contains(QStringLiteral("completed"))) << endings.join(QStringLiteral("; ")).toStdString();

    endings.clear();
    QCoro::Task<void> again = speak(kShortText);
    ASSERT_TRUE(waitUntil([&] { return !endings.isEmpty(); }, 30s));
    EXPECT_EQ(endings, QStringList{QStringLiteral("completed")}) << failures.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(listener->heard());
    EXPECT_LT(gaps.longestMs(), 1'000) << "the calling thread was held";
    dropService();
  }
}

// A second text while the first waits (the card's speed menu reads again; read-aloud pressed twice): the
// calling thread goes on, the service still waits, and once the server answers the second text is what
// is spoken, to its end.
TEST_F(SummaryTtsHungServerTest, ASecondTextWhileTheFirstWaitsIsSpokenInstead) {
  makeService();
  test_support::TickGaps gaps;
  stallFor(60s);  // continued below, once both texts wait
  QCoro::Task<void> first = speak(kLongText);
  const bool saidSo = waitUntil([&] { return service->waiting(); }, 6s);
  EXPECT_LT(gaps.longestMs(), 1'000) << "the calling thread was held";
  ASSERT_TRUE(saidSo);
  QCoro::Task<void> second = speak(kShortText);
  EXPECT_TRUE(service->speaking());
  EXPECT_TRUE(waitUntil([&] { return service->waiting(); }, 4s));
  EXPECT_LT(gaps.longestMs(), 1'000) << "the calling thread was held by the second text";
  EXPECT_FALSE(resumed()) << "the server answered before the wait was told";
  resumeNow();

  ASSERT_TRUE(waitUntil([&] { return endings.contains(QStringLiteral("completed")); }, 40s))
      << endings.join(QStringLiteral("; ")).toStdString();
  EXPECT_EQ(endings, QStringList{QStringLiteral("completed")}) << failures.join(QStringLiteral("; ")).toStdString();
  EXPECT_TRUE(listener->heard());
  // The short text's length, not the long one's (which plays about four seconds).
  EXPECT_LT(listener->loudSpanMs(), 2'500);
  EXPECT_FALSE(service->speaking());
  EXPECT_FALSE(service->waiting());
  EXPECT_LT(gaps.longestMs(), 1'000) << "the calling thread was held";
}

// A read-aloud that waits for a server that hangs for longer than the server's queue of connections it
// has not taken would last had each look at it connected anew (a stopped PulseAudio holds six and refuses
// the seventh at once): another client still waits its turn instead of being refused, the card names
// the sound system all along, and the text is heard once the server answers.
TEST_F(SummaryTtsHungServerTest, AWaitLongerThanTheServersQueueLeavesRoomForItsOtherClients) {
  makeService();
  stallFor(120s);  // continued below
  QCoro::Task<void> reading = speak(kShortText);
  ASSERT_TRUE(waitUntil([&] { return service->waitingForSound(); }, 30s));
  bool soundNamedAllAlong = true;
  waitUntil([&] {
    soundNamedAllAlong = soundNamedAllAlong && service->waitingForSound();
    return false;
  }, 10s);
  EXPECT_TRUE(soundNamedAllAlong) << "the card stopped naming the sound system while the server hung";
  std::optional<bool> answers;
  sound_server::watch(300ms, [&] { return !answers; }, [&](bool answered) { answers = answered; });
  EXPECT_EQ(answers, false) << "another client was refused by the stopped server";
  EXPECT_FALSE(resumed()) << "the server answered before the test looked";
  resumeNow();

  ASSERT_TRUE(waitUntil([&] { return !endings.isEmpty(); }, 40s));
  EXPECT_EQ(endings, QStringList{QStringLiteral("completed")}) << failures.join(QStringLiteral("; ")).toStdString();
  EXPECT_TRUE(listener->heard()) << "nothing was heard after the server answered";
  EXPECT_FALSE(service->waiting());
}

// The card goes (the application ends) while the engine's thread waits for the daemon to answer a stop:
// nothing holds the calling thread, the bounded wait at the end gives up on the thread at once, and the
// thread ends once the server answers.
// The server stays stopped until the test has seen the thread left behind. What holds the stop is
// speech-dispatcher's sound for the text, which waits to connect to the stopped server. Under a load of
// about 20 it connected 5-6 s into the stop, when the engine's looks at the server (a new connection every
// 1.25 s) had filled the stopped server's queue: the connect was refused at once, speech-dispatcher
// answered the stop, and no thread was left behind. The engine now holds one connection at a time.
TEST_F(SummaryTtsHungServerTest, AnEngineThatGoesWhileTheServerHangsIsLeftBehind) {
  makeService();
  test_support::TickGaps gaps;
  stallFor(120s);
  QCoro::Task<void> reading = speak(kLongText);
  ASSERT_TRUE(waitUntil([&] { return service->waiting(); }, 30s));
  // Qt has taken the text (speech-dispatcher takes it while its output waits): the stop then reaches the
  // plug-in and holds the engine's thread. A stop that came first would only void the queued say, and
  // nothing would hold the thread.
  ASSERT_TRUE(waitUntil([&] { return reading.isReady(); }, 60s));
  awaitTask(service->stop());
  dropService();
  QElapsedTimer bounded;
  bounded.start();
  EXPECT_FALSE(QtTextToSpeechEngine::waitForThreads(200ms));
  EXPECT_LT(bounded.elapsed(), 1'000);
  // Nor does its look at the server stay (the program's end waits for the thread pool).
  EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(2'000)) << "a look at the server outlived the engine";
  EXPECT_FALSE(resumed()) << "the server answered before the engine went";
  EXPECT_LT(gaps.longestMs(), 1'000) << "the calling thread was held";

  resumeNow();
  EXPECT_TRUE(QtTextToSpeechEngine::waitForThreads(15s));
  EXPECT_LT(gaps.longestMs(), 1'000) << "the calling thread was held";
}

}  // namespace
