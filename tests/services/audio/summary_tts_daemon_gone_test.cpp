// Reading aloud through the Qt adaptor when speech-dispatcher goes away (killed, as when it crashes or is
// restarted) with a daemon of the test's own: the next read-aloud neither ends the program nor hangs, an
// utterance under way when it goes ends as failed, and once the daemon is back the speech is heard
// again. libspeechd may not start a daemon of its own here (SPEECHD_CMD names nothing), so the test says
// when the daemon is back.

#include "support/await.h"
#include "support/env_guard.h"
#include "support/read_aloud_server_test.h"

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

class SummaryTtsDaemonGoneTest : public test_support::ReadAloudServerTest {
 protected:
  void SetUp() override {
    ReadAloudServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    makeService();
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
