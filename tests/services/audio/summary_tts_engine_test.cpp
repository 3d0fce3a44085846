// Reading a summary aloud through the Qt adaptor under a PulseAudio and speech-dispatcher of the test's own
// (so that the speech plays beside other tests instead of holding them): with the engine the application
// takes (speech-dispatcher where it serves, else flite) the utterance plays and `speaking`
// follows it to its own end or to a stop, with the engine reporting which of the two it was; twelve sample
// texts each play to their end; without a reachable speech-dispatcher the adaptor falls back to flite; and
// flite's own failure on an empty last piece of samples ends speaking with its reason.

#include "platform/tts/qt_text_to_speech_engine.h"
#include "services/audio/summary_tts_service.h"
#include "support/await.h"
#include "support/env_guard.h"
#include "support/private_speech_server.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextToSpeech>
#include <QtEndian>

using test_support::awaitTask;
using test_support::waitUntil;

namespace {

const QString kFlite = QStringLiteral("flite");
const QString kSpeechd = QStringLiteral("speechd");

// Qt 6.4's flite plug-in writes flite's last piece of samples even when it is empty and takes the 0 bytes
// written for a failed stream: it stops the utterance and reports this. Whether the last piece is empty
// depends on the voice and the text's length.
const QString kEmptyLastPieceError = QStringLiteral("Audio streaming error.");

// Whether the sound server plays a stream of the engine: flite plays in this process, speech-dispatcher in
// its own.
bool enginePlays(const QString& engine) {
  QProcess pactl;
  pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
  pactl.waitForFinished(5000);
  const QString marker = engine == kFlite
                             ? QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid())
                             : QStringLiteral("application.process.binary = \"speech-dispatcher\"");
  return QString::fromUtf8(pactl.readAllStandardOutput()).contains(marker);
}

// The service over a fresh engine (the named plug-in, or the one the application takes), with what it
// published and how the engine said the utterance ended.
struct Reader {
  explicit Reader(const QString& engineName = {}) {
    auto engine = std::make_unique<QtTextToSpeechEngine>(engineName);
    usedEngine = awaitTask(engine->engineName());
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

  QString usedEngine;
  QStringList endings;
  QList<bool> published;
  QElapsedTimer clock;  // started when the text is handed over
  qint64 silentAfterMs = -1;
  std::unique_ptr<SummaryTtsService> service;
};

// Each test speaks into a sound server of its own, through a speech-dispatcher of its own.
class SummaryTtsEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::PrivateSpeechServer::installed()) GTEST_SKIP() << "no PulseAudio or speech-dispatcher";
    if (!server.up()) GTEST_SKIP() << "the sound server or speech-dispatcher of the test's own did not start";
    server.useInThisProcess();
  }

  test_support::PrivateSpeechServer server;
};

TEST_F(SummaryTtsEngineTest, AnEnglishTextIsSpokenUntilItsEndOrAStop) {
  if (QTextToSpeech::availableEngines().isEmpty()) GTEST_SKIP() << "no text-to-speech engine";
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
    // flite keeps its stream after an utterance until the engine is destroyed.
    ASSERT_TRUE(waitUntil([] { return !enginePlays(kFlite); }, std::chrono::seconds(5)));
    Reader reader;
    const QString engine = reader.usedEngine;
    // speech-dispatcher keeps its stream open between utterances: only flite's is seen to come and go.
    const bool streamComesAndGoes = engine == kFlite;
    SummaryTtsService& service = *reader.service;
    reader.clock.start();
    awaitTask(service.speak(QStringLiteral("en-US"), text, TextToSpeechEngine::kNormalRate));
    const bool speakingAtFirst = service.speaking();

    // The stream appears while the service says it is speaking (the service hears of the end on this
    // thread, so it cannot change while the list is read).
    bool playedWhileSpeaking = false;
    waitUntil([&] { return !service.speaking() || (playedWhileSpeaking = enginePlays(engine)); },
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
      streamGoneAfterStop = !streamComesAndGoes || waitUntil([] { return !enginePlays(kFlite); }, std::chrono::seconds(5));
    }
    waitUntil([&] { return !reader.endings.isEmpty(); }, std::chrono::seconds(15));

    // Only where speech-dispatcher does not serve is flite's own fault to be met.
    if (engine == kFlite && reader.endings == QStringList{QStringLiteral("failed: ") + kEmptyLastPieceError}) {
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

TEST_F(SummaryTtsEngineTest, AFliteFailureEndsSpeakingWithTheEnginesReason) {
  if (!QTextToSpeech::availableEngines().contains(kFlite)) GTEST_SKIP() << "no flite engine";
  if (!QByteArray(qVersion()).startsWith("6.4.")) GTEST_SKIP() << "the empty last piece fails only Qt 6.4's plug-in";
  Reader reader(kFlite);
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

// How long espeak-ng's own rendering of the text at its normal rate plays, in milliseconds; -1 when
// espeak-ng cannot be run.
qint64 espeakLengthMs(const QString& text) {
  QTemporaryDir dir;
  const QString wav = dir.filePath(QStringLiteral("text.wav"));
  QProcess espeak;
  espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-w"), wav, text});
  if (!espeak.waitForFinished(30000) || espeak.exitCode() != 0) return -1;
  QFile file(wav);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QByteArray bytes = file.readAll();
  if (bytes.size() < 44) return -1;
  const quint32 byteRate = qFromLittleEndian<quint32>(bytes.constData() + 28);
  return byteRate == 0 ? -1 : qint64(bytes.size() - 44) * 1000 / byteRate;
}

// Texts of several lengths; with Qt 6.4's flite "Read aloud.", "Good morning.", "Newton's second law ..."
// and "Water boils ..." end early every time.
const QStringList kSampleTexts = {
    QStringLiteral("Read aloud."),
    QStringLiteral("Good morning."),
    QStringLiteral("Hello there."),
    QStringLiteral("Plants turn light into sugar and oxygen in their leaves."),
    QStringLiteral("The exam covers chapters three to five."),
    QStringLiteral("Photosynthesis."),
    QStringLiteral("Thank you."),
    QStringLiteral("See you next week."),
    QStringLiteral("Please review the summary before class."),
    QStringLiteral("Newton's second law relates force, mass and acceleration."),
    QStringLiteral("Water boils at one hundred degrees Celsius at sea level."),
    QStringLiteral("Cells divide by mitosis."),
};

// Each sample text plays to its own end: the engine reports "completed", never a failure, and not before
// most of the text's sound can have played.
TEST_F(SummaryTtsEngineTest, TwelveSampleTextsEachPlayToTheirEnd) {
  ASSERT_EQ(kSampleTexts.size(), 12);
  Reader reader;
  EXPECT_EQ(reader.usedEngine, kSpeechd);
  for (const QString& text : kSampleTexts) {
    SCOPED_TRACE(text.toStdString());
    const qint64 soundMs = espeakLengthMs(text);
    ASSERT_GT(soundMs, 0) << "espeak-ng could not render the text";
    reader.endings.clear();
    reader.published.clear();
    reader.clock.start();
    awaitTask(reader.service->speak(QStringLiteral("en-US"), text, TextToSpeechEngine::kNormalRate));
    ASSERT_TRUE(waitUntil([&] { return !reader.endings.isEmpty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(reader.endings, QStringList{QStringLiteral("completed")});
    // Speaking ends with the sound: not before 60 % of espeak-ng's own rendering of the text could play.
    EXPECT_GE(reader.silentAfterMs, soundMs * 6 / 10) << "espeak-ng renders it in " << soundMs << " ms";
    EXPECT_EQ(reader.published, (QList<bool>{true, false}));
  }
}

// speech-dispatcher's stop cancels the speech of every client of the daemon. A reader that is not
// speaking (a card that closes, a new text handed over) leaves another program's speech, a screen
// reader's, playing to its end. The other program is speech-dispatcher's own `spd-say`.
TEST_F(SummaryTtsEngineTest, AnIdleReadersStopLeavesAnotherProgramsSpeechAlone) {
  if (QStandardPaths::findExecutable(QStringLiteral("spd-say")).isEmpty()) GTEST_SKIP() << "no spd-say";
  const QString text = QStringLiteral("Plants turn light into sugar and oxygen in their leaves.");
  const qint64 soundMs = espeakLengthMs(text);
  ASSERT_GT(soundMs, 2000) << "espeak-ng could not render the text";
  // One reader that has never spoken, one that spoke to its end.
  auto neverSpoke = std::make_unique<Reader>(kSpeechd);
  auto spokeToTheEnd = std::make_unique<Reader>(kSpeechd);
  awaitTask(spokeToTheEnd->service->speak(QStringLiteral("en-US"), QStringLiteral("Yes."), TextToSpeechEngine::kNormalRate));
  ASSERT_TRUE(waitUntil([&] { return !spokeToTheEnd->endings.isEmpty(); }, std::chrono::seconds(15)));
  ASSERT_EQ(spokeToTheEnd->endings, QStringList{QStringLiteral("completed")});

  QProcess other;
  QElapsedTimer clock;
  clock.start();
  other.start(QStringLiteral("spd-say"), {QStringLiteral("--wait"), QStringLiteral("--language"), QStringLiteral("en"), text});
  ASSERT_TRUE(other.waitForStarted(5000));
  waitUntil([] { return false; }, std::chrono::milliseconds(800));  // well inside its speech
  ASSERT_EQ(other.state(), QProcess::Running) << "spd-say ended before the readers stopped";
  awaitTask(neverSpoke->service->stop());
  awaitTask(spokeToTheEnd->service->stop());
  ASSERT_TRUE(waitUntil([&] { return other.state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
  EXPECT_GE(clock.elapsed(), soundMs * 6 / 10) << "espeak-ng renders it in " << soundMs << " ms";
  // Qt 6.4 cancels the daemon's speech whenever an engine is destroyed: the readers go after it ended.
}

// A speech-dispatcher that cannot be reached is passed over for flite, which then speaks.
TEST_F(SummaryTtsEngineTest, WithoutASpeechDispatcherTheEngineIsFlite) {
  const QStringList engines = QTextToSpeech::availableEngines();
  if (!engines.contains(kSpeechd) || !engines.contains(kFlite)) GTEST_SKIP() << "needs both plug-ins";
  QTemporaryDir dir;
  const QByteArray nowhere = "unix_socket:" + QFile::encodeName(dir.filePath(QStringLiteral("no-speechd.sock")));
  test_support::EnvGuard address("SPEECHD_ADDRESS", nowhere);
  QtTextToSpeechEngine chosen;
  EXPECT_EQ(awaitTask(chosen.engineName(), std::chrono::seconds(30)), kFlite);
  // A named plug-in is taken as named, also when it cannot serve.
  QtTextToSpeechEngine named(kSpeechd);
  EXPECT_EQ(awaitTask(named.engineName(), std::chrono::seconds(30)), kSpeechd);
}

}  // namespace
