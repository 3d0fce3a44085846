// Recordings an earlier run left "recording": at the next start each one with a capture file is finished
// from that file (its header rewritten for the samples it holds, the row completed with their length);
// rows without a usable file and finished rows stay as they are. A real database in a temporary data
// root.

#include "features/recording/left_recordings.h"

#include "data/database_providers.h"
#include "data/database_seed.h"
#include "services/audio/wav_pcm.h"
#include "services/storage/app_data_dir.h"

#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/fixed_data_root.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <map>

using test_support::awaitTask;

namespace {

// Reads the four little-endian bytes at offset 40 of the WAV header, where the length of the
// sample data stands. An array shorter than a header gives 0, the same value as a header written
// for no samples.
quint32 headerDataSize(const QByteArray& wav) {
  return wav.size() >= WavPcm::headerBytes ? qFromLittleEndian<quint32>(wav.constData() + 40) : 0;
}

// A failed ASSERT leaves this helper but not the test that called it. The file is closed when the
// helper returns, so the bytes are written out before anything reads them.
void plantFileWithFolder(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

class LeftRecordingsTest : public test_support::TempDatabaseTest {};

// Plants all rows and files first, then runs the provider once over them together, so a row that
// cannot be finished must not keep the others from being finished.
TEST_F(LeftRecordingsTest, RowsLeftRecordingAreFinishedFromTheirFilesAtTheStart) {
  struct Case {
    const char* name;
    QString status;
    QString audioPath;          // stored form; empty: none
    std::optional<QByteArray> file;  // none: no file on disk
    QString expectedStatus;
    qint64 expectedDurationSec;
    // A value asks for a header rewritten, or left, with that size; none asks for the file to be
    // the same byte for byte.
    std::optional<quint32> expectedHeader;  // the header's data size afterwards; none: the file as it was
  };
  const QByteArray tenSeconds = test_support::pcmPattern(10 * WavPcm::byteRate);
  // The odd byte is half of a two-byte sample. It stays in the file, but the header must count 2 *
  // byteRate without it.
  const QByteArray twoSecondsAndAByte = test_support::pcmPattern(2 * WavPcm::byteRate + 1);
  // Three and a half seconds: the row's duration is cut to 3, while the header keeps the full
  // size. Multiplying before dividing keeps the half second in integer arithmetic.
  const QByteArray threeAndAHalf = test_support::pcmPattern(7 * WavPcm::byteRate / 2);
  // The last case holds ten seconds under a header of size 0. Header and duration must both stay
  // 0, which shows that a completed row's file is not repaired either.
  const std::vector<Case> cases{
      {"killed before its first header refresh", "recording", "recordings/rec_1.wav", WavPcm::header(0) + tenSeconds,
       "completed", 10, 10 * WavPcm::byteRate},
      {"a header a second behind and half a sample more", "recording", "recordings/rec_2.wav",
       WavPcm::header(WavPcm::byteRate) + twoSecondsAndAByte, "completed", 2, 2 * WavPcm::byteRate},
      {"a full disk kept the stop from completing the row", "recording", "recordings/rec_3.wav",
       WavPcm::header(threeAndAHalf.size()) + threeAndAHalf, "completed", 3, quint32(threeAndAHalf.size())},
      {"nothing captured", "recording", "recordings/rec_4.wav", WavPcm::header(0), "completed", 0, 0u},
      {"no file on disk", "recording", "recordings/rec_5.wav", std::nullopt, "recording", 0, std::nullopt},
      {"not a WAV file", "recording", "recordings/rec_6.wav", QByteArray(200, 'x'), "recording", 0, std::nullopt},
      {"no audio path", "recording", "", std::nullopt, "recording", 0, std::nullopt},
      {"a completed row is left alone", "completed", "recordings/rec_8.wav", WavPcm::header(0) + tenSeconds,
       "completed", 0, 0u},
  };

  const QString root = awaitTask(AppDataDir::path());
  // The override makes the database and the stored relative audio paths use the same temporary
  // root in which the files are planted below.
  rx::ProviderContainer container(
      {dataRootProvider.overrideWithValue(std::make_shared<test_support::FixedDataRoot>(root))});
  const std::shared_ptr<AppDatabase> database = container.read(databaseProvider);
  // The rows as the earlier run left them, written before this run reads anything.
  awaitTask(seedDatabase(*database));
  const Workspace workspace = awaitTask(ensureDefaultWorkspace(*database));
  // The pointers lead into cases, which is const and so never moves its elements.
  std::map<qint64, const Case*> rows;
  for (const Case& c : cases) {
    RecordingsCompanion::InsertOptions options;
    options.status = c.status;
    options.audioPath = c.audioPath;
    const qint64 id = awaitTask(database->recordings().insert(RecordingsCompanion::insert(
        workspace.id(), workspace.ownerId(), QString::fromLatin1(c.name), QStringLiteral("audio"),
        QDateTime::currentDateTime(), options)));
    rows[id] = &c;
    if (c.file) plantFileWithFolder(QDir(root).filePath(c.audioPath), *c.file);
  }

  // Awaiting the future lets the finishing run end before the rows are read; an earlier select
  // could still see "recording".
  awaitTask(container.future(leftRecordingsProvider));
  const std::vector<Recording> listed = awaitTask(database->recordings().select());
  for (const auto& [id, c] : rows) {
    SCOPED_TRACE(c->name);
    // Before C++20 a lambda cannot capture a structured binding by name, hence the copy.
    const auto row = std::find_if(listed.begin(), listed.end(), [id = id](const Recording& r) { return r.id() == id; });
    ASSERT_NE(row, listed.end());
    EXPECT_EQ(row->status(), c->expectedStatus);
    EXPECT_EQ(row->durationSec(), c->expectedDurationSec);
    if (!c->file) continue;
    const QByteArray after = test_support::readBytes(QDir(root).filePath(c->audioPath));
    // The samples themselves are never touched.
    EXPECT_EQ(after.mid(WavPcm::headerBytes), c->file->mid(WavPcm::headerBytes));
    if (c->expectedHeader) {
      EXPECT_EQ(headerDataSize(after), *c->expectedHeader);
      // Compares the whole header, as a right size at offset 40 says nothing about its other
      // fields.
      EXPECT_EQ(after.left(WavPcm::headerBytes), WavPcm::header(*c->expectedHeader));
    } else {
      EXPECT_EQ(after, *c->file);
    }
  }
}

TEST(LeftRecordingsRules, TheSamplesOfAFileAreWholeSamplesAfterTheHeader) {
  struct Case {
    qint64 fileBytes;
    qint64 samples;
  };
  // Up to 44 bytes there is no sample data, and the result must not turn negative. 45 bytes hold
  // half a sample and give 0, 46 give 2, and 32001 data bytes give 32000. The last case exceeds
  // the largest data size by 10 and is held to that size, with the lowest bit cleared to keep it
  // even.
  const Case cases[] = {{0, 0},  {43, 0}, {44, 0}, {45, 0}, {46, 2}, {44 + 32001, 32000},
                        {WavPcm::maxDataBytes + 44 + 10, WavPcm::maxDataBytes & ~qint64{1}}};
  for (const Case& c : cases) {
    EXPECT_EQ(left_recordings::sampleBytesOf(c.fileBytes), c.samples) << c.fileBytes;
  }
}

}  // namespace
