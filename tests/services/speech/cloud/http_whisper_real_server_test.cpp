// The Whisper server client against a real whisper.cpp server (scripts/build-whisper-server.sh) that the
// test starts on a free loopback port with the whisper.cpp model in TALLOWIN_LIVE_STT_MODEL_DIR; the
// program is named by TALLOWIN_WHISPER_SERVER (support/real_speech.h). Skipped without both.

#include "services/speech/cloud/http_whisper_client.h"
#include "services/speech/cloud/whisper_state_error.h"
#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/real_speech.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>

using namespace std::chrono_literals;
using test_support::awaitTask;
using test_support::waitUntil;

namespace {

const QString kSpoken = QStringLiteral(
    "The lecture starts at nine. We meet again tomorrow morning at nine. Today we talk about the heart.");

class HttpWhisperRealServer : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    const QString program = qEnvironmentVariable(test_support::kWhisperServerVariable);
    const QString folder = qEnvironmentVariable(test_support::kRealModelDirVariable);
    if (program.isEmpty() || folder.isEmpty()) {
      GTEST_SKIP() << test_support::kWhisperServerVariable << " and " << test_support::kRealModelDirVariable
                   << " name no server and model";
    }
    TempDirTest::SetUp();
    const QString model = test_support::whisperCppModelIn(folder);
    ASSERT_FALSE(model.isEmpty()) << "no ggml-*.bin in " << folder.toStdString();
    QString why;
    ASSERT_TRUE(server_.start(program, model, &why)) << why.toStdString();
    client_ = std::make_unique<HttpWhisperClient>(HttpWhisperClient::_createClient(), server_.baseUrl());
  }

  // The spoken text `times` over as a 16 kHz WAV file in the test's folder.
  QString spokenWav(const QString& name, int times = 1) {
    const QByteArray once = test_support::speechPcm(kSpoken, QStringLiteral("en+m3"));
    EXPECT_FALSE(once.isEmpty()) << "espeak-ng or sox could not be run";
    QByteArray pcm;
    for (int i = 0; i < times; ++i) pcm += once + QByteArray(16000, '\0');  // half a second between
    const QString path = tempPath(name);
    EXPECT_TRUE(test_support::writeBytes(path, test_support::wavBytes(pcm)));
    seconds_ = static_cast<double>(pcm.size()) / 32000.0;
    return path;
  }

  test_support::WhisperServerProcess server_;
  std::unique_ptr<HttpWhisperClient> client_;
  double seconds_ = 0;
};

TEST_F(HttpWhisperRealServer, ProbePassesAndSpeechComesBackAsTimedSegments) {
  const WhisperProbeResult probe = awaitTask(client_->probe());
  EXPECT_TRUE(probe.ok) << probe.message.toStdString();
  awaitTask(client_->ensureReachable());

  const QString wav = spokenWav(QStringLiteral("lecture.wav"));
  const HttpWhisperResult result = awaitTask(client_->transcribe(std::nullopt, wav, QStringLiteral("en")), 120s);
  ASSERT_FALSE(result.segments.isEmpty()) << result.text.toStdString();
  QStringList joined;
  qint64 lastStart = -1;
  for (const HttpWhisperSegment& segment : result.segments) {
    joined << segment.text;
    EXPECT_GE(segment.startMs, lastStart);
    EXPECT_GE(segment.endMs, segment.startMs);
    EXPECT_LE(segment.endMs, static_cast<qint64>(seconds_ * 1000) + 1000);
    lastStart = segment.startMs;
  }
  // A small model mishears a word now and then: most of the words, and the ones that matter.
  const QString heard = joined.join(QLatin1Char(' '));
  EXPECT_GE(test_support::wordRecall(kSpoken, heard), 0.75) << heard.toStdString();
  const QStringList words = test_support::looseWords(heard);
  for (const char* word : {"lecture", "9", "heart"}) {
    EXPECT_TRUE(words.contains(QLatin1String(word))) << word << " not in: " << heard.toStdString();
  }
}

TEST_F(HttpWhisperRealServer, ServerStoppedMidRequestEndsTheCallWithTheClientsFailure) {
  // Long enough that the server is still decoding when it is killed.
  const QString wav = spokenWav(QStringLiteral("long.wav"), 12);
  QByteArray output;
  QCoro::Task<HttpWhisperResult> running = client_->transcribe(std::nullopt, wav, QStringLiteral("en"));
  // The server says so on stderr once it has read the upload and starts decoding.
  ASSERT_TRUE(waitUntil(
      [&] {
        output += server_.process()->readAll();
        return output.contains("processing '");
      },
      60s))
      << output.toStdString();
  server_.kill();

  // Well inside the client's own 90 s limits: the broken connection ends the call, not a time-out.
  try {
    awaitTask(std::move(running), 60s);
    ADD_FAILURE() << "the call succeeded without a server";
  } catch (const WhisperStateError& error) {
    EXPECT_FALSE(error.message().isEmpty());
  }
}

}  // namespace
