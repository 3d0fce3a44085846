// Reading a summary aloud through the Qt adaptor with the real flite engine under the test session's
// PulseAudio: the utterance plays as this process's stream, and `speaking` follows it to its own end or
// to a stop, with the engine reporting which of the two it was.

#include "platform/tts/qt_text_to_speech_engine.h"
#include "services/audio/summary_tts_service.h"
#include "support/await.h"
#include "support/pulse_test_mic.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTextToSpeech>

using test_support::awaitTask;
using test_support::waitUntil;

namespace {

// Qt 6.4's flite plug-in writes flite's last piece of samples even when it is empty and takes the 0 bytes
// written for a failed stream: it stops the utterance and reports this. Whether the last piece is empty
// depends on the voice and the text's length.
const QString kEmptyLastPieceError = QStringLiteral("Audio streaming error.");

// Whether the sound server plays a stream of this process (several test processes share the server).
bool thisProcessPlays() {
  QProcess pactl;
  pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
  pactl.waitForFinished(5000);
  const QString marker = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
  return QString::fromUtf8(pactl.readAllStandardOutput()).contains(marker);
}

// The service over a fresh flite engine, with what it published and how the engine said the utterance ended.
struct Reader {
  Reader() {
    auto engine = std::make_unique<QtTextToSpeechEngine>(QStringLiteral("flite"));
    QObject::connect(engine.get(), &TextToSpeechEngine::completed,
                     [this] { endings.append(QStringLiteral("completed")); });
    QObject::connect(engine.get(), &TextToSpeechEngine::cancelled,
                     [this] { endings.append(QStringLiteral("cancelled")); });
    QObject::connect(engine.get(), &TextToSpeechEngine::failed,
                     [this](const QString& message) { endings.append(QStringLiteral("failed: ") + message); });
    service = std::make_unique<SummaryTtsService>(std::move(engine));
    QObject::connect(service.get(), &SummaryTtsService::speakingChanged, [this](bool on) {
      published.append(on);
      if (!on) silentAfterMs = clock.elapsed();
    });
  }
  ~Reader() { awaitTask(service->dispose()); }

  QStringList endings;
  QList<bool> published;
  QElapsedTimer clock;  // started when the text is handed over
  qint64 silentAfterMs = -1;
  std::unique_ptr<SummaryTtsService> service;
};

TEST(SummaryTtsFliteTest, AnEnglishTextIsSpokenUntilItsEndOrAStop) {
  if (!test_support::testPulseAvailable()) GTEST_SKIP() << "no test PulseAudio";
  if (!QTextToSpeech::availableEngines().contains(QStringLiteral("flite"))) GTEST_SKIP() << "no flite engine";
  test_support::PulseMicLock mic;  // the speech plays into the sink the live microphone hears
  // About three and a half seconds of speech: the stream shows in the sound server's list in time although
  // each listing takes a while on a busy machine.
  const QString text = QStringLiteral("Plants turn light into sugar and oxygen in their leaves.");
  struct Case {
    const char* label;
    // Stop this long after the stream appeared; negative: let the utterance end by itself.
    int stopAfterMs;
    QString ending;
  };
  const Case cases[] = {
      {"ends by itself", -1, QStringLiteral("completed")},
      {"stopped", 200, QStringLiteral("cancelled")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The engine keeps its stream after an utterance until it is destroyed.
    ASSERT_TRUE(waitUntil([] { return !thisProcessPlays(); }, std::chrono::seconds(5)));
    Reader reader;
    SummaryTtsService& service = *reader.service;
    reader.clock.start();
    awaitTask(service.speak(QStringLiteral("en-US"), text, TextToSpeechEngine::kNormalRate));
    const bool speakingAtFirst = service.speaking();

    // The stream appears while the service says it is speaking (the service hears of the end on this
    // thread, so it cannot change while the list is read).
    bool playedWhileSpeaking = false;
    waitUntil([&] { return !service.speaking() || (playedWhileSpeaking = thisProcessPlays()); },
              std::chrono::seconds(10));
    bool speakingBeforeStop = false;
    bool speakingAfterStop = true;
    bool streamGoneAfterStop = false;
    if (c.stopAfterMs >= 0 && playedWhileSpeaking) {
      // Long enough for the engine's own report that it started speaking to arrive.
      waitUntil([] { return false; }, std::chrono::milliseconds(c.stopAfterMs));
      speakingBeforeStop = service.speaking();
      awaitTask(service.stop());
      speakingAfterStop = service.speaking();
      streamGoneAfterStop = waitUntil([] { return !thisProcessPlays(); }, std::chrono::seconds(5));
    }
    waitUntil([&] { return !reader.endings.isEmpty(); }, std::chrono::seconds(15));

    if (reader.endings == QStringList{QStringLiteral("failed: ") + kEmptyLastPieceError}) {
      GTEST_SKIP() << "Qt's flite plug-in failed on an empty last piece of samples of \"" << text.toStdString()
                   << "\" (a fault of Qt 6.4's plug-in)";
    }
    EXPECT_TRUE(speakingAtFirst);
    EXPECT_TRUE(playedWhileSpeaking) << reader.endings.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(reader.endings, QStringList{c.ending});
    EXPECT_FALSE(service.speaking());
    EXPECT_EQ(reader.published, (QList<bool>{true, false}));
    if (c.stopAfterMs >= 0) {
      EXPECT_TRUE(speakingBeforeStop) << "the utterance ended before the stop";
      EXPECT_FALSE(speakingAfterStop);
      // The stop silences it: the stream goes away.
      EXPECT_TRUE(streamGoneAfterStop);
    } else {
      // Speaking ends with the sound, not when the engine has made it.
      EXPECT_GE(reader.silentAfterMs, 3000);
    }
  }
}

TEST(SummaryTtsFliteTest, AnEngineFailureEndsSpeakingWithTheEnginesReason) {
  if (!test_support::testPulseAvailable()) GTEST_SKIP() << "no test PulseAudio";
  if (!QTextToSpeech::availableEngines().contains(QStringLiteral("flite"))) GTEST_SKIP() << "no flite engine";
  test_support::PulseMicLock mic;  // the speech plays into the sink the live microphone hears
  if (!QByteArray(qVersion()).startsWith("6.4.")) GTEST_SKIP() << "the empty last piece fails only Qt 6.4's plug-in";
  Reader reader;
  // Its last piece of samples is empty.
  awaitTask(
      reader.service->speak(QStringLiteral("en-US"), QStringLiteral("Read aloud."), TextToSpeechEngine::kNormalRate));
  EXPECT_TRUE(waitUntil([&] { return !reader.endings.isEmpty(); }, std::chrono::seconds(15)));
  // The engine's Ready after its error is not taken for the utterance's end.
  waitUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(reader.endings, QStringList{QStringLiteral("failed: ") + kEmptyLastPieceError});
  EXPECT_FALSE(reader.service->speaking());
  EXPECT_EQ(reader.published, (QList<bool>{true, false}));
}

}  // namespace
