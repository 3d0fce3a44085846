// The recording session's cloud path: a scripted recorder feeds the real capture, whose window writer
// hands windows to the real cloud provider, which asks a loopback Whisper server; the session folds the
// answers into the live transcript and stores its finals in order.

#include "features/recording/recording_session_notifier.h"
#include "platform/platform_providers.h"
#include "services/audio/recording_providers.h"
#include "services/speech/cloud/cloud_whisper_speech_provider.h"
#include "services/speech/cloud/live_pcm_windows.h"
#include "services/speech/speech_service_provider.h"
#include "services/speech/transcription_settings.h"

#include "recording_session_fixture.h"

#include "support/await.h"
#include "support/fake_http_server.h"
#include "support/in_memory_preference_store.h"
#include "support/multipart_reader.h"
#include "support/qt_printers.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QCoroTimer>
#include <QFile>
#include <QTcpServer>

#include <deque>

using namespace std::chrono_literals;
using test_support::awaitTask;
using test_support::RecordedRequest;
using test_support::ScriptedResponse;
using test_support::waitUntil;

namespace {

class RecordingSessionCloudTest : public test_support::RecordingSessionFixture {
 protected:
  void SetUp() override {
    RecordingSessionFixture::SetUp();
    ASSERT_TRUE(server_.listen());
    server_.setHandler([this](const RecordedRequest& request) {
      if (!request.target.startsWith("/inference")) return ScriptedResponse::withStatus(404);  // no model
      inference_.append(request);
      if (answers_.empty()) return ScriptedResponse::ok(R"({"text":""})");
      ScriptedResponse answer = ScriptedResponse::ok(answers_.front());
      answers_.pop_front();
      return answer;
    });
    store_ = std::make_shared<test_support::InMemoryPreferenceStore>();
    const auto store = store_;
    TranscriptionSettings::saveWhisperHttpBaseUrl(*store, QStringLiteral("http://127.0.0.1:%1").arg(server_.port()));

    RecordingService::Options options = recordingOptions();
    options.windowWriterFactory = LivePcmWindows::factory([this] {
      SileroVadMeterOptions meter;
      meter.modelRoot = [root = root_]() -> QCoro::Task<QString> { co_return root + QStringLiteral("/models"); };
      meter.source = server_.url(QStringLiteral("/vad/silero_vad.onnx"));
      meter.worker.program = test_support::buildDir() + QStringLiteral("/data/live-stt-worker");
      return meter;
    });

    SpeechService::Options speechOptions;
    speechOptions.loadEngine = [] { return SttEngine::whisperCloud; };
    speechOptions.providers = SttProviders(
        []() -> std::shared_ptr<SpeechProvider> { throw std::logic_error("the on-device engine is not used here"); },
        [store]() -> std::shared_ptr<CloudSpeechProvider> {
          CloudWhisperSpeechProvider::Options cloud;
          cloud.store = store;
          return CloudWhisperSpeechProvider::create(std::move(cloud));
        });

    RecordingSessionEnvironment environment;
    environment.beginSpeakers = [this]() -> QCoro::Task<void> {
      if (speakersDelay_.count() > 0) co_await QCoro::sleepFor(speakersDelay_);
    };
    openSession(store, recordingService(std::move(options)), std::make_shared<SpeechService>(std::move(speechOptions)),
                std::move(environment));
  }

  // One second captured; its window is answered with `answer`, and the session shows it.
  void speakSecond(const char* answer, const QStringList& shown) {
    answers_.push_back(QByteArray(answer));
    recorder_->push(QByteArray(32'000, '\x01'));
    const std::shared_ptr<RecordingService> capture = container_->read(recordingServiceProvider);
    ASSERT_TRUE(waitUntil([&] { return state().elapsed == capture->recordedTime(); }));
    ASSERT_TRUE(waitUntil([&] { return shownTexts() == shown; })) << shownTexts().join(" | ").toStdString();
  }

  QList<std::pair<qint64, QString>> stored(qint64 id) {
    QList<std::pair<qint64, QString>> rows;
    for (const TranscriptSegment& s : awaitTask(container_->read(transcriptRepositoryProvider)->getSegmentsByRecording(id))) {
      rows.append({s.startMs(), s.originalText()});
    }
    return rows;
  }

  std::shared_ptr<test_support::InMemoryPreferenceStore> store_;
  test_support::FakeHttpServer server_;
  std::deque<QByteArray> answers_;
  // How long the start of speaker separation takes (it may fetch its model first).
  std::chrono::milliseconds speakersDelay_{0};
  QList<RecordedRequest> inference_;
};

TEST_F(RecordingSessionCloudTest, WindowsGoToTheServerAndFinalsAreStoredInOrder) {
  clock_->advance(1s);
  awaitTask(notifier_->start());
  ASSERT_EQ(state().status, RecordingSessionStatus::recording) << state().errorMessage.value_or("").toStdString();
  const qint64 id = *state().recordingId;
  const QString stem = QStringLiteral("rec_%1").arg(clock_->epochMs());
  // The capture ran with windows, and the row has its file from then on.
  const QString wavName = QStringLiteral("recordings/rec_%1.wav").arg(clock_->epochMs());
  EXPECT_EQ(row(id).audioPath(), wavName);
  EXPECT_EQ(state().audioPath, wavName);
  EXPECT_TRUE(QFile::exists(QDir(root_).filePath(wavName)));

  // A line without a position of its own is dated by the audio recorded when it comes.
  speakSecond(R"({"text":"hello wor"})", {"~hello wor"});
  speakSecond(R"({"text":"hello world"})", {"~hello world"});  // the draft keeps its first start
  EXPECT_EQ(state().segments.last().startMs, 1000);
  notifier_->forceSplit();
  EXPECT_EQ(shownTexts(), QStringList{"hello world"});
  notifier_->forceSplit();  // no draft: nothing
  EXPECT_EQ(shownTexts(), QStringList{"hello world"});

  speakSecond(R"({"text":"next one"})", {"hello world", "~next one"});
  // Every window went to the server as a WAV file beside the recording, in Chinese for "zh-TW".
  ASSERT_EQ(inference_.size(), 3);
  const auto parts = test_support::readMultipart(inference_.at(2).header("Content-Type"), inference_.at(2).body);
  ASSERT_TRUE(parts.has_value());
  QMap<QByteArray, test_support::MultipartPart> byName;
  for (const auto& p : *parts) byName[p.name] = p;
  EXPECT_EQ(byName.value("language").body, "zh");
  EXPECT_EQ(byName.value("file").fileName.value_or(""), (stem + QStringLiteral("_win_0002.wav")).toUtf8());
  EXPECT_EQ(byName.value("file").body.size(), 44 + 3 * 32'000);

  awaitTask(notifier_->stop());
  // The stop drains the engine, which commits its partial tail; the lines are stored in their order.
  EXPECT_EQ(stored(id), (QList<std::pair<qint64, QString>>{{1000, "hello world"}, {3000, "next one"}}));
  EXPECT_EQ(row(id).status(), QStringLiteral("completed"));
  EXPECT_EQ(row(id).audioPath(), wavName);
  EXPECT_EQ(row(id).durationSec(), 3);
  EXPECT_EQ(state(), RecordingSessionState());
  // Every window file was sent or dropped, and deleted.
  EXPECT_TRUE(waitUntil([&] {
    return QDir(QDir(root_).filePath(QStringLiteral("recordings"))).entryList({QStringLiteral("*_win_*")}).isEmpty();
  }));
}

TEST_F(RecordingSessionCloudTest, TheCoursesVocabularyReachesTheServerAsPrompt) {
  const qint64 course =
      awaitTask(database_->courses().insert(CoursesCompanion::insert(1, QStringLiteral("Linear Algebra"), QDateTime::currentDateTime())));
  clock_->advance(1s);
  awaitTask(notifier_->start(course));
  ASSERT_EQ(state().status, RecordingSessionStatus::recording) << state().errorMessage.value_or("").toStdString();
  // The vocabulary loads without being awaited; windows after it carry the course in their prompt.
  bool prompted = false;
  for (int second = 0; second < 10 && !prompted; ++second) {
    const qsizetype sent = inference_.size();
    recorder_->push(QByteArray(32'000, '\x01'));
    ASSERT_TRUE(waitUntil([&] { return inference_.size() > sent; }));
    const auto parts = test_support::readMultipart(inference_.last().header("Content-Type"), inference_.last().body);
    ASSERT_TRUE(parts.has_value());
    for (const auto& p : *parts) {
      if (p.name == "prompt" && QString::fromUtf8(p.body).contains(QStringLiteral("Linear Algebra"))) prompted = true;
    }
  }
  EXPECT_TRUE(prompted);
  awaitTask(notifier_->stop());
}

TEST_F(RecordingSessionCloudTest, AnUnreachableServerFailsTheStartAndRemovesTheRow) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 port = closed.serverPort();
  closed.close();
  TranscriptionSettings::saveWhisperHttpBaseUrl(*store_, QStringLiteral("http://127.0.0.1:%1").arg(port));
  const qint64 rowsBefore = test_support::rowCount(*database_, QStringLiteral("recordings"));
  clock_->advance(1s);
  awaitTask(notifier_->start());
  EXPECT_EQ(state().status, RecordingSessionStatus::error);
  EXPECT_TRUE(state().errorMessage.value_or("").contains(QStringLiteral("127.0.0.1:%1").arg(port)))
      << state().errorMessage.value_or("").toStdString();
  EXPECT_EQ(test_support::rowCount(*database_, QStringLiteral("recordings")), rowsBefore);
  EXPECT_FALSE(container_->read(recordingServiceProvider)->isRecording());
}

TEST_F(RecordingSessionCloudTest, AScreenGoneBeforeTheCaptureBeganLeavesNoRow) {
  // Speaker separation takes a while to begin; the screen goes away meanwhile, before the capture of the
  // cloud path began. The row made for the recording has no sound and never will: it goes, instead of
  // standing in the lists as a lecture being recorded.
  speakersDelay_ = 300ms;
  const qint64 rowsBefore = test_support::rowCount(*database_, QStringLiteral("recordings"));
  clock_->advance(1s);
  QCoro::Task<void> starting = notifier_->start();
  ASSERT_TRUE(waitUntil([&] { return test_support::rowCount(*database_, QStringLiteral("recordings")) > rowsBefore; }));
  subscription_.close();
  ASSERT_TRUE(waitUntil([&] { return !notifier_->mounted(); }));
  awaitTask(std::move(starting));
  EXPECT_EQ(test_support::rowCount(*database_, QStringLiteral("recordings")), rowsBefore);
  EXPECT_FALSE(container_->read(recordingServiceProvider)->isRecording());
  EXPECT_TRUE(inference_.isEmpty());
}

}  // namespace
