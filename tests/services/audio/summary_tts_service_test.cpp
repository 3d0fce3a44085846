// Reading a summary aloud over a scripted engine: the order of the engine calls, blanks, a second
// utterance, refusals, the engine's own endings, and its waits for the sound system as the service tells
// them.

#include "services/audio/summary_tts_service.h"
#include "support/await.h"
#include "support/scripted_speech_engine.h"

#include <gtest/gtest.h>

#include <QStringList>

using test_support::awaitTask;
using test_support::ScriptedSpeechEngine;

namespace {

class SummaryTtsServiceTest : public ::testing::Test {
 protected:
  SummaryTtsServiceTest() {
    auto engine = std::make_unique<ScriptedSpeechEngine>(calls_);
    engine_ = engine.get();
    service_ = std::make_unique<SummaryTtsService>(std::move(engine));
    QObject::connect(service_.get(), &SummaryTtsService::speakingChanged, [this](bool on) { published_.append(on); });
  }

  std::shared_ptr<QStringList> calls_ = std::make_shared<QStringList>();
  ScriptedSpeechEngine* engine_ = nullptr;
  std::unique_ptr<SummaryTtsService> service_;
  QList<bool> published_;
};

TEST_F(SummaryTtsServiceTest, SpeaksTheTrimmedTextAfterStoppingTheLastOne) {
  awaitTask(service_->speak(QStringLiteral("zh-TW"), QStringLiteral("  first \n"), 0.48));
  EXPECT_TRUE(service_->speaking());
  awaitTask(service_->speak(QString(), QStringLiteral("second"), 0.72));
  EXPECT_EQ(*calls_, (QStringList{"stop", "language zh-TW", "rate 0.48", "pitch 1", "speak first",  //
                                  "stop", "rate 0.72", "pitch 1", "speak second"}));
  EXPECT_TRUE(service_->speaking());
  // The second utterance turned speaking off before it turned it on again.
  EXPECT_EQ(published_, (QList<bool>{true, false, true}));
}

TEST_F(SummaryTtsServiceTest, BlanksDoNothing) {
  for (const QString& text : {QString(), QStringLiteral(" \t\n"), QStringLiteral("\u3000")}) {
    awaitTask(service_->speak(QStringLiteral("en-US"), text, 0.48));
  }
  EXPECT_TRUE(calls_->isEmpty());
  EXPECT_FALSE(service_->speaking());
  EXPECT_TRUE(published_.isEmpty());
}

TEST_F(SummaryTtsServiceTest, SpeakingEndsWithTheUtterance) {
  struct Case {
    const char* label;
    std::function<void()> end;
  };
  const std::vector<Case> cases = {
      {"refused", [] {}},
      {"completed", [this] { emit engine_->completed(); }},
      {"cancelled", [this] { emit engine_->cancelled(); }},
      {"failed", [this] { emit engine_->failed(QStringLiteral("no audio output")); }},
      {"stopped", [this] { awaitTask(service_->stop()); }},
  };
  for (const Case& c : cases) {
    engine_->answer = std::string(c.label) == "refused" ? 0 : 1;
    published_.clear();
    awaitTask(service_->speak(QString(), QStringLiteral("text"), 0.48));
    c.end();
    EXPECT_FALSE(service_->speaking()) << c.label;
    EXPECT_EQ(published_, (QList<bool>{true, false})) << c.label;
  }
}

TEST_F(SummaryTtsServiceTest, DisposeStopsAndFallsSilent) {
  awaitTask(service_->speak(QString(), QStringLiteral("text"), 0.48));
  awaitTask(service_->dispose());
  EXPECT_EQ(calls_->last(), "stop");
  EXPECT_FALSE(service_->speaking());
  published_.clear();
  emit engine_->completed();
  EXPECT_TRUE(published_.isEmpty());
}

// The engine's wait is told while speaking was asked for: not before, and not after a stop, although the
// engine may still wait then.
TEST_F(SummaryTtsServiceTest, AWaitIsToldOnlyWhileSpeaking) {
  QList<bool> told;
  QObject::connect(service_.get(), &SummaryTtsService::waitingChanged, [&](bool on) { told.append(on); });
  engine_->setWaiting(true);
  EXPECT_FALSE(service_->waiting());
  awaitTask(service_->speak(QStringLiteral("en-US"), QStringLiteral("text"), 0.48));
  EXPECT_TRUE(service_->waiting());
  engine_->setWaiting(false);
  EXPECT_FALSE(service_->waiting());
  engine_->setWaiting(true);
  EXPECT_TRUE(service_->waiting());
  awaitTask(service_->stop());
  EXPECT_FALSE(service_->waiting());
  engine_->setWaiting(false);
  engine_->setWaiting(true);
  EXPECT_EQ(told, (QList<bool>{true, false, true, false}));
}

}  // namespace
