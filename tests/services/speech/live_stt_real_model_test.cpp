// Decoding with real recogniser models, which cannot be had on the build machines: the test runs only
// when TALLOWIN_LIVE_STT_MODEL_DIR names a folder that holds a complete Whisper base set
// (base-encoder.int8.onnx, base-decoder.int8.onnx, base-tokens.txt) or SenseVoice set (model.int8.onnx,
// tokens.txt); the Silero model comes from the build's assets.

#include "services/speech/live_stt_worker.h"
#include "services/speech/speech_fixture.h"
#include "support/await.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

TEST(LiveSttRealModels, ShippedWorkerTranscribesSpeech) {
  const QString folder = qEnvironmentVariable("TALLOWIN_LIVE_STT_MODEL_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "TALLOWIN_LIVE_STT_MODEL_DIR names no model folder";
  LiveSttPaths paths;
  QString language;
  if (QFile::exists(QDir(folder).filePath(QStringLiteral("model.int8.onnx")))) {
    paths = LiveSttPaths::inFolder(LiveSttEngine::senseVoice, folder);
  } else {
    paths = LiveSttPaths::inFolder(LiveSttEngine::whisperBase, folder);
    language = QStringLiteral("en");
  }
  paths.vad = test_support::buildDir() + QStringLiteral("/data/assets/vad/silero_vad.onnx");
  for (const QString& file : {paths.tokens, paths.senseVoiceModel, paths.whisperEncoder, paths.whisperDecoder}) {
    if (!file.isEmpty()) {
      ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    }
  }

  auto worker = test_support::awaitTask(LiveSttWorker::spawn(language, paths), std::chrono::seconds(60));
  std::vector<LiveSttResult> results;
  worker->onResult = [&](const LiveSttResult& result) { results.push_back(result); };
  const speech_fixture::TwoSentences speech = speech_fixture::twoSentences();
  for (qsizetype at = 0; at < speech.pcm.size(); at += 3200) worker->feed(speech.pcm.mid(at, 3200), at);
  test_support::awaitTask(worker->flush(), std::chrono::seconds(120));
  worker->close();

  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[0].text.contains(QStringLiteral("lecture"), Qt::CaseInsensitive)) << results[0].text.toStdString();
  EXPECT_TRUE(results[1].text.contains(QStringLiteral("theorem"), Qt::CaseInsensitive)) << results[1].text.toStdString();
  EXPECT_NEAR(results[0].startMs, speech.firstSpeechMs, 400);
  EXPECT_NEAR(results[1].startMs, speech.secondSpeechMs, 400);
}

}  // namespace
