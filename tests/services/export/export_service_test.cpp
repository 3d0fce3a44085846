// Transcript exports on a real database file: SRT times, the text and SRT files of a recording, the
// translation only in the text, and an empty recording. ffmpeg reads the SRT file back when installed.

#include "l10n/l10n.h"
#include "services/export/export_service.h"
#include "services/storage/app_data_dir.h"
#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/recording_share_port.h"
#include "support/temp_database.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using test_support::awaitTask;
using test_support::RecordingSharePort;

namespace {

// Hours are neither wrapped at 24 nor cut to two digits: 360'000'000 ms is 100:00:00,000. For
// 3'723'004 ms, one hour takes 3'600'000, two minutes 120'000 and three seconds 3'000, which
// leaves 004.
TEST(ExportSrtTimeTest, WritesHoursMinutesSecondsAndMillis) {
  const QList<QPair<qint64, QString>> cases = {{0, "00:00:00,000"},          {61'234, "00:01:01,234"},
                                               {64'234, "00:01:04,234"},     {3'723'004, "01:02:03,004"},
                                               {86'400'000, "24:00:00,000"}, {360'000'000, "100:00:00,000"},
                                               {59'999, "00:00:59,999"}};
  for (const auto& [ms, text] : cases) EXPECT_EQ(ExportService::srtTime(ms), text) << ms;
}

// The shown speaker as the screens give it: a marker around the stored label, so the test sees that
// every line went through the labeller.
QString shownText(const QString& label) { return QStringLiteral("(") + label + QStringLiteral(")"); }

class ExportServiceTest : public test_support::TempDatabaseTest {
 protected:
  // The base class has to be set up first, since openDatabase builds on it.
  void SetUp() override {
    TempDatabaseTest::SetUp();
    transcripts_ = std::make_shared<TranscriptRepository>(openDatabase());
  }

  void insert(std::vector<TranscriptSegmentsCompanion> segments) {
    awaitTask(transcripts_->batchInsertSegments(std::move(segments)));
  }

  // Decoded as UTF-8 because the expected files contain Chinese text.
  static QString read(const QString& path) { return QString::fromUtf8(test_support::readBytes(path)); }

  std::shared_ptr<TranscriptRepository> transcripts_;
  // Records what is handed to the share sheet and returns the result kept in answer, so no real
  // sheet opens.
  std::shared_ptr<RecordingSharePort> share_ = std::make_shared<RecordingSharePort>();
};

TEST_F(ExportServiceTest, WritesTextAndSubtitlesOfTheRecordingInStartOrder) {
  // The rows go in with the later one first, and a row of recording 8 is added, so the export has
  // to sort by start and filter by recording. The second line ends at 61'000, before its own start
  // at 61'234, which tests the replacement end time in the SRT file.
  insert({TranscriptSegmentsCompanion::insert(7, 61'234, QStringLiteral("Second line"),
                                              {.speakerName = QStringLiteral("Speaker B"), .endMs = 61'000}),
          TranscriptSegmentsCompanion::insert(7, 1'000, QStringLiteral("第一句"),
                                              {.speakerName = QStringLiteral("Unknown"), .endMs = 2'500,
                                               .translatedText = QStringLiteral("First line")}),
          TranscriptSegmentsCompanion::insert(8, 0, QStringLiteral("another recording"))});
  ExportService exports(transcripts_, shownText, share_);
  const QString folder = awaitTask(AppDataDir::path()) + QStringLiteral("/exports/");

  const QString textPath = awaitTask(exports.exportAsText(7));
  EXPECT_EQ(textPath, folder + QStringLiteral("recording_7.txt"));
  // A translation follows its line under a tag in the interface language, and a blank line closes
  // each entry. The second segment has no translation and so gets no tag line.
  EXPECT_EQ(read(textPath), QStringLiteral("(Unknown): 第一句\n[") + l10n::tr().translationTag() +
                                QStringLiteral("] First line\n\n(Speaker B): Second line\n\n"));

  const QString srtPath = awaitTask(exports.exportAsSrt(7));
  EXPECT_EQ(srtPath, folder + QStringLiteral("recording_7.srt"));
  const QString srt = read(srtPath);
  // Cues are numbered from 1 in start order. The first keeps its stored end, 2'500 ms. The end of
  // the second lies before its start, so the cue lasts 3 seconds instead: 61'234 + 3'000 = 64'234,
  // written 00:01:04,234.
  EXPECT_EQ(srt, QStringLiteral("1\n00:00:01,000 --> 00:00:02,500\n(Unknown): 第一句\n\n"
                                "2\n00:01:01,234 --> 00:01:04,234\n(Speaker B): Second line\n\n"));
  EXPECT_FALSE(srt.contains(QStringLiteral("First line")));

  const QString artifacts = test_support::artifactDir(QStringLiteral("ExportServiceTest"));
  // QFile::copy does not overwrite, so a copy left by an earlier run has to go first or the old
  // file would stay.
  QFile::remove(artifacts + QStringLiteral("/recording_7.srt"));
  QFile::copy(srtPath, artifacts + QStringLiteral("/recording_7.srt"));
  // An independent parser checks the format where there is one; machines without ffmpeg skip this
  // part and still run the rest of the test.
  if (!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
    QProcess ffmpeg;
    // With "-v error" the error stream holds nothing but errors, ready for the failure message,
    // and the final "-" sends the converted subtitles to standard output.
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), srtPath,
                                            QStringLiteral("-f"), QStringLiteral("srt"), QStringLiteral("-")});
    // Stops the test on a timeout, because the exit code and the output mean nothing before the
    // process has ended.
    ASSERT_TRUE(ffmpeg.waitForFinished(30'000));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    // ffmpeg read both cues with their times (it writes them back as SRT).
    const QString reread = QString::fromUtf8(ffmpeg.readAllStandardOutput());
    EXPECT_TRUE(reread.contains(QStringLiteral("00:01:01,234 --> 00:01:04,234"))) << reread.toStdString();
    EXPECT_TRUE(reread.contains(QStringLiteral("(Speaker B): Second line"))) << reread.toStdString();
  }

  // A later export overwrites the file.
  insert({TranscriptSegmentsCompanion::insert(7, 70'000, QStringLiteral("Third"))});
  // This segment has neither speaker nor end time; the missing speaker appears as Unknown and
  // still passes through the labeller. Just the end of the file is compared, since the two earlier
  // entries come before it.
  EXPECT_TRUE(read(awaitTask(exports.exportAsText(7))).endsWith(QStringLiteral("(Unknown): Third\n\n")));
}

// No segments is not an error: both exports still create their file, with nothing in it, not even
// a first cue number.
TEST_F(ExportServiceTest, ARecordingWithoutSegmentsGivesEmptyFiles) {
  ExportService exports(transcripts_, shownText, share_);
  for (const QString& path : {awaitTask(exports.exportAsText(42)), awaitTask(exports.exportAsSrt(42))}) {
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(read(path).isEmpty()) << path.toStdString();
  }
}

TEST(ExportShareTypeTest, TypeFollowsTheCopysExtension) {
  const QList<QPair<QString, QString>> cases = {{"a.caf", "audio/x-caf"}, {"a.M4A", "audio/mp4"}, {"a.mp3", "audio/mpeg"},
                                                {"a.wav", "audio/wav"},   {"a.aac", "audio/aac"}, {"a.ogg", "audio/*"},
                                                {"a.mp4", "audio/*"}};
  for (const auto& [path, type] : cases) EXPECT_EQ(ExportService::audioShareType(path), type) << path.toStdString();
}

TEST_F(ExportServiceTest, SharingAudioHandsOverANamedCopy) {
  ExportService exports(transcripts_, shownText, share_);
  const QString folder = awaitTask(AppDataDir::path()) + QStringLiteral("/exports/");
  const QRectF anchor(10, 20, 30, 40);
  struct Case {
    QString source;
    QString copy;
    QString type;
  };
  // The copy is named after the recording id, 5, and keeps the extension of the source. A source
  // without one, like "upload", becomes .m4a and is shared as audio/mp4.
  const Case cases[] = {{tempPath(QStringLiteral("rec_1.wav")), QStringLiteral("recording_5.wav"), QStringLiteral("audio/wav")},
                        {tempPath(QStringLiteral("upload")), QStringLiteral("recording_5.m4a"), QStringLiteral("audio/mp4")}};
  for (const Case& c : cases) {
    // The content includes the source path, so the byte comparison below shows that the copy came
    // from this very source.
    ASSERT_TRUE(test_support::writeBytes(c.source, "audio of " + c.source.toUtf8()));
    // Each round counts its own share call, so the one from the round before has to be dropped.
    share_->calls.clear();
    const SharedFile shared = awaitTask(exports.shareAudioFile(c.source, 5, anchor));
    EXPECT_EQ(shared.result, ShareResult::success);
    EXPECT_EQ(shared.path, folder + c.copy);
    ASSERT_EQ(share_->calls.size(), 1);
    EXPECT_EQ(share_->calls[0].paths, QStringList{folder + c.copy});
    EXPECT_EQ(share_->calls[0].type, c.type);
    EXPECT_EQ(share_->calls[0].subject, QStringLiteral("recording_5"));
    EXPECT_EQ(share_->calls[0].anchor, anchor);
    EXPECT_EQ(test_support::readBytes(folder + c.copy), "audio of " + c.source.toUtf8());
  }

  share_->calls.clear();
  // Written as try and catch because the message is compared too: it has to be the translated text
  // for a missing audio file.
  try {
    awaitTask(exports.shareAudioFile(tempPath(QStringLiteral("gone.wav")), 5, std::nullopt));
    ADD_FAILURE() << "a missing file was shared";
  } catch (const ExportStateError& error) {
    EXPECT_EQ(error.message(), l10n::tr().audioToShareNotFound());
  }
  // The missing source is noticed before the sheet is reached, so nothing was handed over.
  EXPECT_TRUE(share_->calls.isEmpty());

  // An exported file goes as it is, without type or subject; the sheet's answer comes back.
  share_->answer = ShareResult::unavailable;
  EXPECT_EQ(awaitTask(exports.shareExportedFile(QStringLiteral("/x/recording_5.srt"), std::nullopt)),
            ShareResult::unavailable);
  ASSERT_EQ(share_->calls.size(), 1);
  // The path is passed on unchanged, without the copying and renaming that audio files go through.
  EXPECT_EQ(share_->calls[0].paths, QStringList{"/x/recording_5.srt"});
  EXPECT_FALSE(share_->calls[0].type.has_value());
  EXPECT_FALSE(share_->calls[0].subject.has_value());
}

}  // namespace
