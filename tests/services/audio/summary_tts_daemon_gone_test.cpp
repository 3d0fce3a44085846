// Reading aloud through the Qt adaptor when speech-dispatcher goes away (killed, as when it crashes or is
// restarted) with a daemon of the test's own: the next read-aloud neither ends the program nor hangs, an
// utterance under way when it goes ends as failed, and once the daemon is back the speech is heard
// again. libspeechd may not start a daemon of its own here (SPEECHD_CMD names nothing), so the test says
// when the daemon is back.

#include "platform/tts/qt_text_to_speech_engine.h"
#include "services/audio/summary_tts_service.h"
#include "support/await.h"
#include "support/env_guard.h"
#include "support/private_speech_server.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTextToSpeech>

using test_support::awaitTask;
using test_support::waitUntil;
using namespace std::chrono_literals;

namespace {

const QString kGreeting = QStringLiteral("Hello there.");
// About four seconds of speech.
const QString kLongerText = QStringLiteral("Plants turn light into sugar and oxygen in their leaves, and animals eat the plants.");

class SummaryTtsDaemonGoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QTextToSpeech::availableEngines().contains(QStringLiteral("speechd"))) GTEST_SKIP() << "no speechd plug-in";
    if (!test_support::PrivateSpeechServer::installed()) GTEST_SKIP() << "no PulseAudio or speech-dispatcher";
    if (!server.up()) GTEST_SKIP() << "the sound server or speech-dispatcher of the test's own did not start";
    server.useInThisProcess();
    listener.emplace(server.sound());
    ASSERT_TRUE(listener->started());
    auto engine = std::make_unique<QtTextToSpeechEngine>(QStringLiteral("speechd"));
    QObject::connect(engine.get(), &TextToSpeechEngine::completed, [this] { endings << QStringLiteral("completed"); });
    QObject::connect(engine.get(), &TextToSpeechEngine::cancelled, [this] { endings << QStringLiteral("cancelled"); });
    QObject::connect(engine.get(), &TextToSpeechEngine::failed, [this](const QString&) { endings << QStringLiteral("failed"); });
    service = std::make_unique<SummaryTtsService>(std::move(engine));
  }

  void TearDown() override {
    if (service) awaitTask(service->dispose());
    service.reset();
    EXPECT_TRUE(QtTextToSpeechEngine::waitForThreads(30s));
  }

  QCoro::Task<void> speak(const QString& text, double rate = TextToSpeechEngine::kNormalRate) {
    co_await service->speak(QStringLiteral("en-US"), text, rate);
  }

  // Reads `text` and waits for its end: what ended it, and whether it was heard.
  QString readToTheEnd(const QString& text, double rate = TextToSpeechEngine::kNormalRate) {
    endings.clear();
    listener->reset();
    QCoro::Task<void> reading = speak(text, rate);
    if (!waitUntil([&] { return !endings.isEmpty(); }, 30s)) return QStringLiteral("no end");
    return endings.join(QStringLiteral("; ")) + (listener->heard() ? QStringLiteral(", heard") : QStringLiteral(", silent"));
  }

  const test_support::EnvGuard noSpawn{"SPEECHD_CMD", QByteArray("/nonexistent/speech-dispatcher")};
  test_support::PrivateSpeechServer server;
  std::optional<test_support::SinkListener> listener;
  std::unique_ptr<SummaryTtsService> service;
  QStringList endings;
};

// Read-aloud pressed again after the daemon went: at the same speed, and at another (the card's speed menu;
// Qt reads the present rate from the daemon before it sets one).
TEST_F(SummaryTtsDaemonGoneTest, AReadAloudAfterTheDaemonWentEndsNothingAndSpeaksOnceItIsBack) {
  struct Case {
    const char* label;
    double rate;
  };
  const Case cases[] = {
      {"the same speed", TextToSpeechEngine::kNormalRate},
      {"another speed", TextToSpeechEngine::kNormalRate * 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(readToTheEnd(kGreeting), QStringLiteral("completed, heard"));
    ASSERT_TRUE(server.killDaemon());

    // Nobody answers: the read-aloud ends without speech instead of waiting for ever.
    listener->reset();
    QCoro::Task<void> unanswered = speak(kGreeting, c.rate);
    ASSERT_TRUE(waitUntil([&] { return unanswered.isReady(); }, 30s)) << "the read-aloud waits for a daemon that went";
    EXPECT_TRUE(waitUntil([&] { return !service->speaking(); }, 10s));
    EXPECT_FALSE(listener->heard());

    ASSERT_TRUE(server.startAgain());
    EXPECT_EQ(readToTheEnd(kGreeting, c.rate), QStringLiteral("completed, heard"));
  }
}

// The daemon goes while it speaks: the utterance ends as failed (the card shows Read aloud again), and
// the next read-aloud speaks through the daemon started again.
TEST_F(SummaryTtsDaemonGoneTest, AnUtteranceWhoseDaemonGoesFails) {
  endings.clear();
  listener->reset();
  QCoro::Task<void> reading = speak(kLongerText);
  ASSERT_TRUE(waitUntil([&] { return listener->heard(); }, 30s));
  ASSERT_TRUE(server.killDaemon());
  ASSERT_TRUE(waitUntil([&] { return !endings.isEmpty(); }, 20s)) << "the utterance never ended";
  EXPECT_EQ(endings, QStringList{QStringLiteral("failed")});
  EXPECT_FALSE(service->speaking());

  ASSERT_TRUE(server.startAgain());
  EXPECT_EQ(readToTheEnd(kGreeting), QStringLiteral("completed, heard"));
}

}  // namespace
