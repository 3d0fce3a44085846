#pragma once

// A read-aloud test against a PulseAudio and a speech-dispatcher of the test's own, with a listener on
// that server's speakers: the Qt adaptor over speech-dispatcher under the read-aloud service, with how
// each utterance ended ("completed", "cancelled", "failed", with the failures' reasons apart) and what
// the service published of its waiting. The tests skip where the plug-in or the servers are missing.

#include "platform/tts/qt_text_to_speech_engine.h"
#include "services/audio/summary_tts_service.h"
#include "support/await.h"
#include "support/private_speech_server.h"

#include <gtest/gtest.h>

#include <QList>
#include <QStringList>
#include <QTextToSpeech>

#include <chrono>
#include <memory>
#include <optional>

namespace test_support {

class ReadAloudServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QTextToSpeech::availableEngines().contains(QStringLiteral("speechd"))) GTEST_SKIP() << "no speechd plug-in";
    if (!PrivateSpeechServer::installed()) GTEST_SKIP() << "no PulseAudio or speech-dispatcher";
    if (!server.up()) GTEST_SKIP() << "the sound server or speech-dispatcher of the test's own did not start";
    server.useInThisProcess();
    listener.emplace(server.sound());
    ASSERT_TRUE(listener->started());
  }

  void TearDown() override {
    dropService();
    // The engine's thread ends once the daemon answered its last call.
    EXPECT_TRUE(QtTextToSpeechEngine::waitForThreads(std::chrono::seconds(30)));
  }

  // A read-aloud service over a new engine (made on the engine's own thread).
  void makeService() {
    auto engine = std::make_unique<QtTextToSpeechEngine>(QStringLiteral("speechd"));
    QObject::connect(engine.get(), &TextToSpeechEngine::completed, [this] { endings << QStringLiteral("completed"); });
    QObject::connect(engine.get(), &TextToSpeechEngine::cancelled, [this] { endings << QStringLiteral("cancelled"); });
    QObject::connect(engine.get(), &TextToSpeechEngine::failed, [this](const QString& why) {
      endings << QStringLiteral("failed");
      failures << why;
    });
    service = std::make_unique<SummaryTtsService>(std::move(engine));
    QObject::connect(service.get(), &SummaryTtsService::waitingChanged, [this](bool on) { waiting << on; });
    endings.clear();
    failures.clear();
    waiting.clear();
  }
  void dropService() {
    if (service) awaitTask(service->dispose());
    service.reset();
  }

  QCoro::Task<void> speak(const QString& text, double rate = TextToSpeechEngine::kNormalRate) {
    co_await service->speak(QStringLiteral("en-US"), text, rate);
  }

  PrivateSpeechServer server;
  std::optional<SinkListener> listener;
  std::unique_ptr<SummaryTtsService> service;
  QStringList endings;
  QStringList failures;
  QList<bool> waiting;
};

}  // namespace test_support
