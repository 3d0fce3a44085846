// The Qt Multimedia recorder: the level of a chunk, recording from the test environment's private
// PulseAudio (skipped when it is not running), and a capture whose sound server goes away: a sound server
// of the test's own, killed under a capture that runs in a child process.

#include "platform/recorder/qt_audio_recorder.h"

#include "services/audio/background_capture.h"
#include "services/audio/recording_service.h"
#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/child_reports.h"
#include "support/private_sound_server.h"
#include "support/pulse_test_mic.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

using namespace std::chrono_literals;
using test_support::awaitTask;
using test_support::waitUntil;

namespace {

QByteArray samples(std::initializer_list<int> values) {
  QByteArray out;
  for (int value : values) {
    char bytes[2];
    qToLittleEndian<qint16>(static_cast<qint16>(value), bytes);
    out.append(bytes, 2);
  }
  return out;
}

// The data root of the child that records from the test's own sound server (set by the parent test only).
constexpr char kLostServerChildVariable[] = "TALLOWIN_LOST_SERVER_CHILD_ROOT";

}  // namespace

TEST(PeakDbfs, IsTheLoudestSampleAgainstFullScale) {
  EXPECT_EQ(peakDbfs({}), kSilenceDbfs);
  EXPECT_EQ(peakDbfs(samples({0, 0, 0})), kSilenceDbfs);
  EXPECT_DOUBLE_EQ(peakDbfs(samples({0, -32768, 5})), 0.0);
  EXPECT_NEAR(peakDbfs(samples({100, 16384, -200})), -6.0206, 1e-3);
  EXPECT_NEAR(peakDbfs(samples({-16384, 3})), -6.0206, 1e-3);
  EXPECT_NEAR(peakDbfs(samples({1})), -90.309, 1e-3);
  // A trailing odd byte is not a sample.
  EXPECT_EQ(peakDbfs(samples({0}) + QByteArray(1, '\x7f')), kSilenceDbfs);
}

class QtAudioRecorderPulse : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::testPulseAvailable()) {
      GTEST_SKIP() << "no test PulseAudio; run under scripts/with-test-env.sh";
    }
  }
};

TEST_F(QtAudioRecorderPulse, RecordsThePipeMicrophoneIntoAWavFileSampleForSample) {
  const QByteArray speech = test_support::speechPcm(QStringLiteral("The lecture starts now. Every sample arrives."));
  ASSERT_GT(speech.size(), 32000) << "espeak-ng and sox make the fixture";
  test_support::PulseMicLock mic;
  QTemporaryDir root;
  RecordingService::Options options;
  options.dataRoot = [path = root.path()]() -> QCoro::Task<QString> { co_return path; };
  RecordingService service(std::make_unique<QtAudioRecorder>(test_support::pipeMicDeviceId()), std::move(options));

  const QString path = awaitTask(service.startRecording());
  mic.feed(speech);
  ASSERT_TRUE(waitUntil([&] { return service.capturedBytes() >= speech.size(); }, 20s))
      << service.capturedBytes() << " of " << speech.size() << " bytes arrived";
  const RecordingStopResult result = awaitTask(service.stopRecording());

  const QByteArray wav = test_support::readBytes(path);
  const QByteArray data = wav.mid(44);
  EXPECT_EQ(wav.left(44), WavPcm::header(data.size()));
  const qsizetype at = data.indexOf(speech);
  ASSERT_GE(at, 0) << "the source's samples are not in the recording";
  EXPECT_EQ(data.left(at).count('\0'), at) << "only silence comes before the source";
  EXPECT_EQ(data.mid(at + speech.size()).count('\0'), data.size() - at - speech.size()) << "only silence after it";
  EXPECT_EQ(result.duration.count(), data.size() / 32);

  const QString kept = test_support::artifactDir("wav") + "/pulse_pipe_mic_capture.wav";
  QFile::remove(kept);
  QFile::copy(path, kept);
  if (test_support::soxiInstalled()) {
    const auto facts = test_support::soxi(kept);
    EXPECT_TRUE(facts.accepted) << facts.output.toStdString();
    EXPECT_EQ(facts.samples, data.size() / 2);
  }
}

TEST_F(QtAudioRecorderPulse, FollowsALiveInputThroughPauseAndResumeAndMeasuresItsLevel) {
  test_support::PulseMicLock mic;
  QtAudioRecorder recorder(test_support::liveMicDeviceId());
  qint64 received = 0;
  QObject::connect(&recorder, &AudioRecorder::pcm, [&](const QByteArray& chunk) { received += chunk.size(); });
  awaitTask(recorder.startStream(RecordConfig{}));
  ASSERT_TRUE(waitUntil([&] { return received > 3200; }, 5s)) << "the live microphone delivers nothing";
  EXPECT_EQ(received % 2, 0);
  // Silence reads as the floor level. Other tests' sound can pass through the shared sink for a moment
  // (a player test), so the silence is awaited rather than read once.
  EXPECT_TRUE(waitUntil([&] { return awaitTask(recorder.currentAmplitudeDbfs()) == kSilenceDbfs; }, 15s))
      << "level " << awaitTask(recorder.currentAmplitudeDbfs());

  // A tone at half of full scale (-6 dBFS) played into the sink behind the live microphone.
  QTemporaryDir dir;
  const QString raw = dir.filePath("tone.raw");
  ASSERT_TRUE(test_support::writeBytes(raw, test_support::tonePcm(3.0, 0.5)));
  QProcess player;
  player.start("pacat", {"--playback", "--device=tallowin_sink", "--format=s16le", "--rate=16000", "--channels=1", raw});
  ASSERT_TRUE(player.waitForStarted(5000));
  EXPECT_TRUE(waitUntil(
      [&] {
        const double level = awaitTask(recorder.currentAmplitudeDbfs());
        return level > -7.0 && level < -5.0;
      },
      5s))
      << "level " << awaitTask(recorder.currentAmplitudeDbfs());
  player.kill();
  player.waitForFinished(5000);

  awaitTask(recorder.pause());
  waitUntil([] { return false; }, 200ms);  // what was already buffered may still arrive
  const qint64 atPause = received;
  waitUntil([] { return false; }, 300ms);
  EXPECT_EQ(received, atPause) << "chunks arrived while paused";

  awaitTask(recorder.resume());
  EXPECT_TRUE(waitUntil([&] { return received > atPause + 3200; }, 5s)) << "nothing after resume";
  awaitTask(recorder.stop());
  const qint64 atStop = received;
  waitUntil([] { return false; }, 200ms);
  EXPECT_EQ(received, atStop);
}

TEST(QtAudioRecorder, AnUnknownDeviceFailsToStart) {
  QtAudioRecorder recorder(QByteArrayLiteral("no_such_source"));
  EXPECT_THROW(awaitTask(recorder.startStream(RecordConfig{})), std::runtime_error);
}

// The sound server goes away five seconds into a capture: the recorder reports the failed stream and the
// capture waits for an input, the process lives on (it read the device the server's stop had deleted,
// and died of it), and a stop keeps in the WAV file every sample that arrived, with a header that counts
// them.
TEST_F(QtAudioRecorderPulse, ASoundServerThatGoesAwayLeavesTheCaptureWaitingAndKeepsWhatArrived) {
  if (!test_support::PrivateSoundServer::installed()) GTEST_SKIP() << "no pulseaudio";
  test_support::PrivateSoundServer server;
  ASSERT_TRUE(server.up()) << "the test's own PulseAudio did not start";
  QTemporaryDir root;
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kLostServerChildVariable), root.path());
  environment.insert(QStringLiteral("PULSE_SERVER"), server.address());
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), server.runtimeFolder());
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=QtAudioRecorderLostServerChild.RecordsUntilTheServerGoes")});
  ASSERT_TRUE(child.waitForStarted(10000));
  test_support::ChildReports reports(child);
  ASSERT_TRUE(waitUntil([&] { return reports.latest("captured").value_or("0").toLongLong() >= 5 * WavPcm::byteRate ||
                                     child.state() == QProcess::NotRunning; },
                        30s))
      << reports.all().toStdString();
  ASSERT_TRUE(server.kill());
  ASSERT_TRUE(child.waitForFinished(30000)) << reports.all().toStdString();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << reports.all().toStdString();
  EXPECT_EQ(child.exitCode(), 0) << reports.all().toStdString();
  EXPECT_EQ(reports.latest("waiting"), QStringLiteral("1")) << reports.all().toStdString();

  const std::optional<QString> path = reports.latest("recording");
  ASSERT_TRUE(path) << reports.all().toStdString();
  const QByteArray wav = test_support::readBytes(*path);
  ASSERT_GE(wav.size(), WavPcm::headerBytes + 5 * WavPcm::byteRate);
  EXPECT_EQ(wav.left(WavPcm::headerBytes), WavPcm::header(wav.size() - WavPcm::headerBytes));
  EXPECT_EQ(wav.size() - WavPcm::headerBytes, reports.latest("captured").value_or("0").toLongLong());
}

// The capture of that test, in a process of its own: it records "room_mic" of the sound server that
// PULSE_SERVER names into a WAV file below the given data root and reports, one line each, "recording
// <path>", "captured <bytes>" as chunks arrive, and "waiting 1" once no sound arrives; then it stops.
TEST(QtAudioRecorderLostServerChild, RecordsUntilTheServerGoes) {
  const QString root = qEnvironmentVariable(kLostServerChildVariable);
  if (root.isEmpty()) GTEST_SKIP() << "started by the test of a sound server that goes away only";
  RecordingService::Options options;
  options.dataRoot = [root]() -> QCoro::Task<QString> { co_return root; };
  RecordingService service(std::make_unique<QtAudioRecorder>(QByteArrayLiteral("room_mic")), std::move(options));
  QSignalSpy failed(&service, &RecordingService::captureFailed);
  const QString path = awaitTask(service.startRecording());
  std::printf("recording %s\n", qPrintable(path));
  std::fflush(stdout);
  qint64 reported = 0;
  const bool ended = waitUntil(
      [&] {
        if (service.capturedBytes() != reported) {
          reported = service.capturedBytes();
          std::printf("captured %lld\n", static_cast<long long>(reported));
          std::fflush(stdout);
        }
        return !service.soundArriving();
      },
      60s);
  ASSERT_TRUE(ended);
  std::printf("waiting 1\n");
  std::fflush(stdout);
  EXPECT_TRUE(service.isRecording());
  EXPECT_EQ(failed.count(), 0);
  awaitTask(service.stopRecording());
}
