// Reading aloud through flite after the sound server went away or started anew: Qt 6.4's flite plug-in
// ended the program (a null sound output) when it could not open one, which it cannot while Qt
// Multimedia's connection to the server is down; that connection is made once per program, so each case
// runs in a process of its own, with a PulseAudio of its own. A read-aloud while no server answers
// ends without speech, and once a server answers again flite speaks, through the same engine or a new
// one, after a text that flite fails on (its empty last piece of samples) or one that it played.

#include "platform/tts/qt_text_to_speech_engine.h"
#include "services/audio/summary_tts_service.h"
#include "support/await.h"
#include "support/child_reports.h"
#include "support/private_sound_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTextToSpeech>

#include <cstdio>
#include <memory>

using test_support::awaitTask;
using test_support::waitUntil;
using namespace std::chrono_literals;

namespace {

// The case the child runs (its index in kSoundServerCases); set by the parent test only.
constexpr char kSoundServerCaseVariable[] = "TALLOWIN_FLITE_SOUND_SERVER_CASE";

struct SoundServerCase {
  const char* label;
  // Qt 6.4's flite fails on "Read aloud." (its last piece of samples is empty) and plays "Hello there.".
  const char* firstText;
  // Whether the second text goes to a new engine (as after a card was closed) or to the first one.
  bool newEngine;
  // Whether the server starts again before the second text, or stays away.
  bool serverBack;
  // How the second text ends: "completed", or "refused" when it ended without speech.
  const char* second;
};

const SoundServerCase kSoundServerCases[] = {
    {"a failed text, the server gone, the same engine", "Read aloud.", false, false, "refused"},
    {"a failed text, the server restarted, a new engine", "Read aloud.", true, true, "completed"},
    {"a spoken text, the server restarted, the same engine", "Hello there.", false, true, "completed"},
};

void reportLine(const char* key, const QString& value) {
  std::printf("%s %s\n", key, qPrintable(value));
  std::fflush(stdout);
}

// The read-aloud service over a flite engine, with how its utterance ended and what it published.
struct FliteReader {
  FliteReader() {
    auto engine = std::make_unique<QtTextToSpeechEngine>(QStringLiteral("flite"));
    QObject::connect(engine.get(), &TextToSpeechEngine::completed, [this] { endings << QStringLiteral("completed"); });
    QObject::connect(engine.get(), &TextToSpeechEngine::cancelled, [this] { endings << QStringLiteral("cancelled"); });
    QObject::connect(engine.get(), &TextToSpeechEngine::failed,
                     [this](const QString& why) { endings << QStringLiteral("failed: ") + why; });
    service = std::make_unique<SummaryTtsService>(std::move(engine));
    QObject::connect(service.get(), &SummaryTtsService::speakingChanged, [this](bool on) { published << on; });
  }
  ~FliteReader() { awaitTask(service->dispose()); }

  // Reads `text` aloud until speaking ends: how it ended, "refused" when it ended without an ending of
  // the engine's, "still speaking" when it did not end.
  QString read(const QString& text) {
    endings.clear();
    published.clear();
    awaitTask(service->speak(QStringLiteral("en-US"), text, TextToSpeechEngine::kNormalRate));
    if (!waitUntil([&] { return published.size() >= 2; }, 40s)) return QStringLiteral("still speaking");
    return endings.isEmpty() ? QStringLiteral("refused") : endings.join(QStringLiteral("; "));
  }

  QStringList endings;
  QList<bool> published;
  std::unique_ptr<SummaryTtsService> service;
};

TEST(SummaryTtsFliteSoundServerTest, AReadAloudAfterTheSoundServerWentNeverEndsTheProgram) {
  if (!QTextToSpeech::availableEngines().contains(QStringLiteral("flite"))) GTEST_SKIP() << "no flite engine";
  if (!test_support::PrivateSoundServer::installed()) GTEST_SKIP() << "no pulseaudio";
  for (size_t index = 0; index < std::size(kSoundServerCases); ++index) {
    const SoundServerCase& c = kSoundServerCases[index];
    SCOPED_TRACE(c.label);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kSoundServerCaseVariable), QString::number(index));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SummaryTtsFliteSoundServerChild.ReadsTwice")});
    ASSERT_TRUE(child.waitForStarted(10000));
    test_support::ChildReports reports(child);
    ASSERT_TRUE(child.waitForFinished(180000)) << reports.all().toStdString();
    if (reports.latest(QStringLiteral("skipped"))) GTEST_SKIP() << reports.all().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << reports.all().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << reports.all().toStdString();
    EXPECT_EQ(reports.latest(QStringLiteral("second")), QString::fromLatin1(c.second)) << reports.all().toStdString();
  }
}

// One case of that test, in a process of its own: reads the first text aloud, lets the sound server go
// (and start again), reads "Hello there." aloud, and reports, one line each, "first <ending>" and
// "second <ending>".
TEST(SummaryTtsFliteSoundServerChild, ReadsTwice) {
  const QString index = qEnvironmentVariable(kSoundServerCaseVariable);
  if (index.isEmpty()) GTEST_SKIP() << "started by the test of a sound server that goes away only";
  const SoundServerCase& c = kSoundServerCases[index.toUInt()];
  test_support::PrivateSoundServer server;
  if (!server.up()) {
    reportLine("skipped", QStringLiteral("the test's own PulseAudio did not start"));
    GTEST_SKIP();
  }
  server.useInThisProcess();
  auto reader = std::make_unique<FliteReader>();
  reportLine("first", reader->read(QString::fromLatin1(c.firstText)));
  if (c.newEngine) reader.reset();
  ASSERT_TRUE(server.kill());
  // Gone, not going: Qt 6.4 waits for ever for a sound output it opens while the server ends.
  ASSERT_TRUE(waitUntil([&] { return !server.pactl({QStringLiteral("info")}); }, 10s));
  if (c.serverBack) {
    ASSERT_TRUE(server.start());
  }
  if (!reader) reader = std::make_unique<FliteReader>();
  reportLine("second", reader->read(QStringLiteral("Hello there.")));
}

}  // namespace
