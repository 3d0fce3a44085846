// The cloud live engine's window writer: window files beside the recording every second, the final
// remainder at a flush, the end marker, and utterance ends heard by the real Silero detector.

#include "services/speech/cloud/live_pcm_windows.h"

#include "services/audio/wav_pcm.h"

#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/fake_http_server.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using test_support::awaitTask;

namespace {

class LivePcmWindowsTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_TRUE(server_.listen());  // answers 404: no model can be fetched
  }

  // A meter under the temporary model root; with `realModel` the build's Silero model is stored there.
  std::unique_ptr<SileroVadMeter> meter(bool realModel) {
    SileroVadMeterOptions options;
    options.modelRoot = [root = tempPath(QStringLiteral("models"))]() -> QCoro::Task<QString> { co_return root; };
    options.source = server_.url(QStringLiteral("/silero_vad.onnx"));
    options.worker.program = test_support::buildDir() + QStringLiteral("/data/live-stt-worker");
    if (realModel) {
      EXPECT_TRUE(QDir().mkpath(tempPath(QStringLiteral("models/vad_models"))));
      EXPECT_TRUE(QFile::copy(test_support::buildDir() + QStringLiteral("/data/assets/vad/silero_vad.onnx"),
                              tempPath(QStringLiteral("models/vad_models/silero_vad.onnx"))));
    }
    return std::make_unique<SileroVadMeter>(options);
  }

  std::unique_ptr<LivePcmWindows> writer(bool realModel = false) {
    return std::make_unique<LivePcmWindows>(
        tempPath(), [this](const SttAudioWindow& w) { windows_.append(w); }, QStringLiteral("rec_1700000000000"),
        meter(realModel));
  }

  // Feeds `pcm` in 100 ms chunks.
  static void feed(LivePcmWindows& writer, const QByteArray& pcm) {
    for (qsizetype at = 0; at < pcm.size(); at += 3200) awaitTask(writer.add(pcm.mid(at, 3200)));
  }

  test_support::FakeHttpServer server_;
  QList<SttAudioWindow> windows_;
};

TEST_F(LivePcmWindowsTest, WritesTheLastTenSecondsEverySecondAndTheRemainderAsFinal) {
  const QByteArray recording = test_support::pcmPattern(12'400 * 32);
  auto windows = writer();
  awaitTask(windows->add(recording.left(2500 * 32)));  // one chunk of 2.5 s: two windows
  ASSERT_EQ(windows_.size(), 2);
  awaitTask(windows->add(QByteArray()));
  feed(*windows, recording.mid(2500 * 32));
  awaitTask(windows->flush());
  awaitTask(windows->close());

  ASSERT_EQ(windows_.size(), 13);
  for (int i = 0; i < 12; ++i) {
    const SttAudioWindow& w = windows_.at(i);
    const qint64 end = (i + 1) * 1000;
    EXPECT_EQ(w.startMs, std::max<qint64>(0, end - 10'000)) << i;
    EXPECT_EQ(w.startMs + w.durationMs, end) << i;
    // Every chunk counts as voiced without a detector: speech never ends before the flush.
    EXPECT_FALSE(w.isFinal) << i;
    ASSERT_TRUE(w.path.has_value());
    EXPECT_EQ(*w.path, tempPath(QStringLiteral("rec_1700000000000_win_%1.wav").arg(i, 4, 10, QLatin1Char('0'))));
    EXPECT_EQ(test_support::readBytes(*w.path), WavPcm::header(w.durationMs * 32) + recording.mid(w.startMs * 32, w.durationMs * 32));
  }
  const SttAudioWindow& last = windows_.at(12);
  EXPECT_EQ((std::pair{last.startMs, last.durationMs}), (std::pair<qint64, qint64>{12'000, 400}));
  EXPECT_TRUE(last.isFinal);
  EXPECT_EQ(*last.path, tempPath(QStringLiteral("rec_1700000000000_win_0012.wav")));
}

TEST_F(LivePcmWindowsTest, AFlushWithoutRemainderSendsTheEndMarkerOnlyAfterWindows) {
  auto idle = writer();
  awaitTask(idle->flush());
  EXPECT_TRUE(windows_.isEmpty()) << "nothing was published: no end marker";

  auto windows = writer();
  feed(*windows, QByteArray(2 * 32'000, '\0'));
  ASSERT_EQ(windows_.size(), 2);
  awaitTask(windows->flush());
  ASSERT_EQ(windows_.size(), 3);
  EXPECT_EQ(windows_.last(), SttAudioWindow::endMarker());
}

TEST_F(LivePcmWindowsTest, TheDetectorMarksTheWindowWhereAnUtteranceEnds) {
  const QByteArray speech = test_support::speechPcm(QStringLiteral("Today we talk about limits and continuity."));
  ASSERT_GT(speech.size(), 32'000) << "espeak-ng and sox are needed";
  // A meter whose detector is ready before the first chunk (the writer's own prepare finds it loaded).
  std::unique_ptr<SileroVadMeter> ready = meter(true);
  awaitTask(ready->prepare());
  ASSERT_TRUE(ready->ready());
  LivePcmWindows windows(
      tempPath(), [this](const SttAudioWindow& w) { windows_.append(w); }, QStringLiteral("rec_1"), std::move(ready));
  feed(windows, QByteArray(32'000, '\0') + speech + QByteArray(3 * 32'000, '\0'));
  awaitTask(windows.close());
  int finals = 0;
  for (const SttAudioWindow& w : windows_) finals += w.isFinal ? 1 : 0;
  EXPECT_EQ(finals, 1) << "the silence after the sentence ends one utterance";
}

}  // namespace
