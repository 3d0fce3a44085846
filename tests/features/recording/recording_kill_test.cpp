// A recording whose process is killed: a separate program records speech from the test environment's
// pipe microphone through the real capture, the on-device provider over the recogniser worker's test
// build and a real database; after about five seconds it gets SIGKILL. What it leaves behind must be
// usable: a WAV header that other programs read (at most one second of samples behind the file), the
// transcript lines stored before the kill, and a sound database; the next run finishes the row from its
// file at its start (the header then counts every sample on disk, the row has their length). The
// WAV and the database are kept in build/test-artifacts/recording_kill/.

#include "data/database_providers.h"
#include "features/recording/left_recordings.h"
#include "services/audio/audio_playback_service.h"
#include "services/audio/playback_providers.h"
#include "services/audio/wav_pcm.h"

#include "support/audio_fixtures.h"
#include "support/child_reports.h"
#include "support/await.h"
#include "support/fixed_data_root.h"
#include "support/pulse_test_mic.h"
#include "support/temp_database.h"
#include "support/test_paths.h"
#include "support/worker_speech.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

using namespace std::chrono_literals;
using test_support::awaitTask;
using test_support::ChildReports;
using test_support::waitUntil;

namespace {

QByteArray silence(int ms) { return QByteArray(ms * 32, '\0'); }

// The sizes a WAV header states: the RIFF size and the data chunk's size.
struct HeaderSizes {
  qint64 riff = 0;
  qint64 data = 0;
};

HeaderSizes headerOf(const QByteArray& file) {
  if (file.size() < WavPcm::headerBytes) return {};
  return {qFromLittleEndian<quint32>(file.constData() + 4), qFromLittleEndian<quint32>(file.constData() + 40)};
}

void keep(const QString& path, const QString& name) {
  const QString kept = QDir(test_support::artifactDir(QStringLiteral("recording_kill"))).filePath(name);
  QFile::remove(kept);
  QFile::copy(path, kept);
}

TEST(RecordingKill, AKilledRecordingLeavesItsRowWavAndLinesUsable) {
  if (!test_support::testPulseAvailable()) GTEST_SKIP() << "no test PulseAudio; run under scripts/with-test-env.sh";
  // Three sentences with pauses between them: about twelve seconds, so the capture is still running at
  // the kill.
  QByteArray speech = silence(500);
  for (const QString& sentence : {QStringLiteral("The lecture begins with a short review of last week"),
                                  QStringLiteral("Then we turn to the main theorem of the course"),
                                  QStringLiteral("Finally we look at three examples from the exercises")}) {
    const QByteArray spoken = test_support::speechPcm(sentence);
    ASSERT_FALSE(spoken.isEmpty()) << "espeak-ng and sox make the speech";
    speech += spoken + silence(2000);
  }

  QTemporaryDir base;
  QTemporaryDir models;
  ASSERT_TRUE(base.isValid() && models.isValid());
  ASSERT_EQ(test_support::placeWorkerTestModels(models.path()), QString());
  // This process resolves stored paths against the same data root as the child.
  const test_support::TempDataRoot dataRoot(base.path());
  test_support::PulseMicLock mic;

  QProcess child;
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QStringLiteral(TALLOWIN_RECORDING_SESSION_CHILD),
              {base.path(), models.path(), QStringLiteral(TALLOWIN_FAKE_LIVE_STT_WORKER)});
  ASSERT_TRUE(child.waitForStarted(10000));
  ChildReports reports(child);
  ASSERT_TRUE(waitUntil([&] { return reports.latest("ready") || reports.latest("failed"); }, 30s))
      << reports.all().toStdString() << child.readAllStandardError().toStdString();
  ASSERT_FALSE(reports.latest("failed")) << reports.all().toStdString();
  ASSERT_TRUE(reports.latest("root") && reports.latest("recording")) << reports.all().toStdString();
  const QString root = *reports.latest("root");
  ASSERT_EQ(root, awaitTask(AppDataDir::path()));
  const qint64 recordingId = reports.latest("recording")->toLongLong();

  mic.feed(speech);
  QElapsedTimer fed;
  fed.start();
  // The kill comes about five seconds into the speech, once at least one line has its row.
  ASSERT_TRUE(waitUntil([&] { return reports.latest("stored") && fed.elapsed() >= 5000; }, 30s))
      << "no line was stored: " << reports.all().toStdString() << child.readAllStandardError().toStdString();
  const int storedBeforeKill = reports.latest("stored")->toInt();
  child.kill();  // SIGKILL
  ASSERT_TRUE(child.waitForFinished(10000));
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

  // The WAV as the kill left it: its header counts whole samples, at most one second behind what reached
  // the file.
  const SqlResult leftRow = [&] {
    rx::ProviderContainer peek(
        {dataRootProvider.overrideWithValue(std::make_shared<test_support::FixedDataRoot>(root))});
    const std::shared_ptr<AppDatabase> raw = peek.read(databaseProvider);
    SqlResult result = awaitTask(raw->customSelect(
        QStringLiteral("SELECT status, audio_path FROM recordings WHERE id = ?"), {SqlValue(recordingId)}));
    raw->close();
    return result;
  }();
  ASSERT_EQ(leftRow.rows.size(), 1u);
  EXPECT_EQ(leftRow.rows.at(0).at(0).text(), QStringLiteral("recording"));
  const QString leftPath = leftRow.rows.at(0).at(1).text();
  ASSERT_TRUE(leftPath.startsWith(QStringLiteral("recordings/rec_"))) << leftPath.toStdString();
  const QString wavPath = QDir(root).filePath(leftPath);
  keep(wavPath, QStringLiteral("killed.wav"));
  const QByteArray wav = test_support::readBytes(wavPath);
  const HeaderSizes sizes = headerOf(wav);
  const qint64 samplesOnDisk = wav.size() - WavPcm::headerBytes;
  EXPECT_GT(sizes.data, 0) << "the header still counts no samples";
  EXPECT_EQ(sizes.data % 2, 0);
  EXPECT_EQ(sizes.riff, sizes.data + 36);
  EXPECT_LE(sizes.data, samplesOnDisk);
  EXPECT_LE(samplesOnDisk - sizes.data, WavPcm::byteRate) << samplesOnDisk << " bytes on disk";

  // The database as the next run finds it.
  rx::ProviderContainer container(
      {dataRootProvider.overrideWithValue(std::make_shared<test_support::FixedDataRoot>(root))});
  const std::shared_ptr<AppDatabase> database = container.read(databaseProvider);
  const SqlResult integrity = awaitTask(database->customSelect(QStringLiteral("PRAGMA integrity_check")));
  ASSERT_EQ(integrity.rows.size(), 1u);
  EXPECT_EQ(integrity.rows.at(0).at(0).text(), QStringLiteral("ok"));

  awaitTask(container.future(leftRecordingsProvider));
  const std::optional<Recording> finishedRow =
      awaitTask(container.read(recordingRepositoryProvider)->getRecordingById(recordingId));
  ASSERT_TRUE(finishedRow.has_value());
  const Recording& row = *finishedRow;
  EXPECT_EQ(row.audioPath(), leftPath);
  // Finished from its file: every whole sample on disk counts.
  const qint64 wholeSamples = samplesOnDisk & ~qint64{1};
  EXPECT_EQ(row.status(), QStringLiteral("completed"));
  EXPECT_EQ(row.durationSec(), wholeSamples / WavPcm::byteRate);
  const std::vector<TranscriptSegment> lines =
      awaitTask(container.read(transcriptRepositoryProvider)->getSegmentsByRecording(recordingId));
  EXPECT_GE(static_cast<int>(lines.size()), storedBeforeKill);
  database->close();
  keep(QDir(root).filePath(QStringLiteral("penwick.sqlite")), QStringLiteral("penwick.sqlite"));

  // The finished WAV: its header counts every whole sample, and other programs read that length.
  const QByteArray finished = test_support::readBytes(wavPath);
  EXPECT_EQ(finished.mid(WavPcm::headerBytes), wav.mid(WavPcm::headerBytes));
  EXPECT_EQ(headerOf(finished).data, wholeSamples);
  EXPECT_EQ(headerOf(finished).riff, wholeSamples + 36);
  keep(wavPath, QStringLiteral("finished.wav"));
  if (test_support::soxiInstalled()) {
    const test_support::SoxiFacts facts = test_support::soxi(wavPath);
    EXPECT_TRUE(facts.accepted) << facts.output.toStdString();
    EXPECT_EQ(facts.samples, wholeSamples / 2);
  }
  const AudioPlaybackService::PlayerFactory makePlayer = container.read(audioPlayerFactoryProvider);
  EXPECT_EQ(awaitTask(AudioPlaybackService::probeDurationSec(row.audioPath(), makePlayer)),
            wholeSamples / WavPcm::byteRate);
}

}  // namespace
