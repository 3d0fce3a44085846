// The audio import: copies into "uploads", rows of type "file" and the picker's checks, on a real
// database in a temporary data root with a scripted picker and player. Which lists reload after an import
// is stated in data_writes_test.cpp.

#include "features/shell/recording_audio_importer.h"
#include "l10n/l10n.h"
#include "models/audio_import.h"
#include "platform/platform_providers.h"
#include "services/audio/playback_providers.h"

#include "support/await.h"
#include "support/data_root_test.h"
#include "support/fake_audio_player.h"
#include "support/fake_clock.h"
#include "support/fake_file_picker.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

using test_support::awaitTask;
using test_support::failureOf;
using test_support::rowCount;

namespace {

// Runs imports through a provider container whose file picker and audio player are scripted, then
// checks the returned id, the stored row and the files under the data root. SetUp has to install
// those overrides before the database is initialised, because the tests read their providers from
// that container. The fakes are shared by pointer: a test can queue picker answers or change the
// probed duration after SetUp, and can read the player log once the import has ended. The naming
// rules are checked on their own, without the fixture.
class AudioImportTest : public test_support::DataRootTest {
 protected:
  void SetUp() override {
    DataRootTest::SetUp();
    picker_ = std::make_shared<test_support::FakeFilePicker>();
    // These locals let the factory capture the shared pointers by value instead of the fixture, so
    // it does not depend on how long the fixture lives.
    auto log = playerLog_;
    auto duration = probedMs_;
    std::function<std::unique_ptr<AudioPlayer>()> factory = [log, duration] {
      auto player = std::make_unique<test_support::FakeAudioPlayer>(log);
      // The duration is read when a player is made, so a test that assigns *probedMs_ after SetUp
      // still changes what the next player reports.
      player->loadDuration = *duration;
      return player;
    };
    makeContainer({
        filePickerProvider.overrideWithValue(std::shared_ptr<FilePicker>(picker_)),
        audioPlayerFactoryProvider.overrideWithValue(factory),
    });
    // One test reads a workspace and another deletes them all; both need the database set-up to be
    // finished before their body starts.
    awaitTask(container_->future(databaseInitProvider));
  }

  QString writeSource(const QString& relative, const QByteArray& bytes) {
    const QString path = tempPath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The file closes when this function returns, which flushes the bytes before a caller can
    // import the path.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  // entryList sorts by name, so tests can compare the result with a fixed list. A folder that does
  // not exist gives an empty list.
  QStringList uploads() const {
    return QDir(QDir(root_).filePath(QStringLiteral("uploads"))).entryList(QDir::Files | QDir::NoDotAndDotDot);
  }

  // Pass an id that an import has returned: the expectation only records a missing row, and the
  // line after it dereferences the result.
  Recording recording(qint64 id) {
    std::optional<Recording> row = awaitTask(container_->read(recordingRepositoryProvider)->getRecordingById(id));
    EXPECT_TRUE(row.has_value());
    return *row;
  }

  std::shared_ptr<test_support::FakeFilePicker> picker_;
  std::shared_ptr<test_support::FakeAudioPlayerLog> playerLog_ = std::make_shared<test_support::FakeAudioPlayerLog>();
  // The outer pointer is shared with the player factory. The inner optional is the reported length
  // in milliseconds, empty when the player knows none.
  std::shared_ptr<std::optional<qint64>> probedMs_ = std::make_shared<std::optional<qint64>>(61'900);
};

TEST(AudioImportNames, CopyExtensionAndTitle) {
  struct Case {
    QString name;
    QString path;
    QString extension;
    QString title;
  };
  const QString imported = l10n::tr().importedRecordingTitle();
  // The extension comes from the name if it is allowed there, then from the path, and is otherwise
  // .m4a; its letter case is kept. "Lecture 3.MP3" with x.bin gives .MP3, "lecture" with
  // lecture.wav gives .wav, and "talk.exe" in both places gives .m4a.
  const QList<Case> cases = {
      {"Lecture 3.MP3", "/in/x.bin", ".MP3", "Lecture 3"},
      {"lecture", "/in/lecture.wav", ".wav", "lecture"},
      {"lecture", "/in/lecture", ".m4a", "lecture"},
      {"   .flac", "", ".flac", imported},
      {"", "", ".m4a", imported},
      // Only an allowed extension reaches the copy's name, whatever else the name carries.
      {"talk.exe", "/in/talk.exe", ".m4a", "talk"},
      {"talk.mp3/../../x", "/in/y.ogg", ".ogg", "x"},
      {"week.m4a.sh", "", ".m4a", "week.m4a"},
      {"..\\..\\notes.Opus", "", ".Opus", "notes"},
      {"  Week 2  .aiff", "", ".aiff", "Week 2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(audio_import::copyExtension(c.name, c.path), c.extension) << c.name.toStdString();
    // The title depends on the name alone: the part after the last slash or backslash, less one
    // extension, trimmed. "week.m4a.sh" becomes "week.m4a", and "   .flac" leaves nothing, so the
    // localized fallback title is used.
    EXPECT_EQ(audio_import::titleOf(c.name), c.title) << c.name.toStdString();
  }
}

TEST_F(AudioImportTest, ImportCopiesTheFileAndStoresAnUploadedRow) {
  const QString source = writeSource(QStringLiteral("in/Lecture 3.MP3"), QByteArray("ID3 audio bytes"));
  // Lower bound for the number in the copy's name: with no clock passed, the import is expected to
  // stamp the current time in milliseconds.
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  const std::optional<qint64> id =
      awaitTask(audio_import::importAudioFile(*container_, QStringLiteral("Lecture 3.MP3"), source));
  ASSERT_TRUE(id.has_value());

  ASSERT_EQ(uploads().size(), 1);
  const QString copy = uploads().first();
  const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^upload_(\\d+)\\.MP3$")).match(copy);
  ASSERT_TRUE(match.hasMatch()) << copy.toStdString();
  EXPECT_GE(match.captured(1).toLongLong(), before);
  QFile stored(QDir(root_).filePath(QStringLiteral("uploads/") + copy));
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  EXPECT_EQ(stored.readAll(), QByteArray("ID3 audio bytes"));

  const Recording row = recording(*id);
  EXPECT_EQ(row.title(), QStringLiteral("Lecture 3"));
  EXPECT_EQ(row.type(), QStringLiteral("file"));
  EXPECT_EQ(row.status(), QStringLiteral("uploaded"));
  // The player reports 61'900 ms and the row holds 61 whole seconds: the fraction is dropped,
  // where rounding would give 62.
  EXPECT_EQ(row.durationSec(), 61);
  // The row stores a path relative to the data root, so a reader has to join it with the root
  // before opening the file.
  EXPECT_EQ(row.audioPath(), QStringLiteral("uploads/") + copy);
  const std::optional<Workspace> workspace = awaitTask(database_->workspaces().getSingleOrNull(SelectQuery().limit(1)));
  EXPECT_EQ(row.workspaceId(), workspace->id());
  // The probe loaded the copy, not the source, and its player was released.
  EXPECT_EQ(playerLog_->loads, QStringList{QDir(root_).filePath(QStringLiteral("uploads/") + copy)});
  EXPECT_EQ(playerLog_->releases, 1);
  EXPECT_TRUE(QFile::exists(source));
}

// Imports started together in one millisecond each keep a file of their own: neither copy replaces the
// other, and each row points at its own bytes.
QCoro::Task<std::vector<std::optional<qint64>>> importTogether(rx::ProviderContainer& container,
                                                               std::shared_ptr<const Clock> clock,
                                                               QList<QByteArray> contents) {
  // The vector keeps every started task alive until it is awaited. The clock and contents are
  // taken by value because this coroutine suspends; the container is a reference and must outlive
  // it.
  std::vector<QCoro::Task<std::optional<qint64>>> imports;
  for (const QByteArray& bytes : contents) {
    // Each import starts at once and runs until its first wait; all of them are under way before any ends.
    imports.push_back(audio_import::importAudioFile(container, QStringLiteral("talk.mp3"), QString(), bytes, clock));
  }
  std::vector<std::optional<qint64>> ids;
  // Awaiting in start order keeps ids[i] paired with contents[i], whichever import finishes first.
  for (QCoro::Task<std::optional<qint64>>& import : imports) ids.push_back(co_await std::move(import));
  co_return ids;
}

TEST_F(AudioImportTest, ImportsOfOneMillisecondKeepAFileEach) {
  // A fixed clock gives the three imports the same time stamp, so only a suffix can keep their
  // names apart.
  auto clock = std::make_shared<test_support::FakeClock>(1'700'000'000'000);
  const QList<QByteArray> contents = {"first talk", "second talk", "third talk"};
  const std::vector<std::optional<qint64>> ids = awaitTask(importTogether(*container_, clock, contents));

  ASSERT_EQ(ids.size(), 3u);
  // The first name stays plain and the next ones get _1 and _2. The plain one sorts first because
  // '.' comes before '_'.
  EXPECT_EQ(uploads(), (QStringList{"upload_1700000000000.mp3", "upload_1700000000000_1.mp3",
                                    "upload_1700000000000_2.mp3"}));
  QSet<QString> paths;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(ids[i].has_value());
    const Recording row = recording(*ids[i]);
    paths.insert(row.audioPath());
    QFile stored(QDir(root_).filePath(row.audioPath()));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), contents[qsizetype(i)]);
  }
  // The set drops duplicates, so three entries mean that no two rows share a path.
  EXPECT_EQ(paths.size(), 3);
}

TEST_F(AudioImportTest, SourcesInInboxFoldersAreNeverDeleted) {
  // The folder is spelled with slashes, with backslashes and below Documents. Where a backslash is
  // no separator, the second source is one file with backslashes in its name.
  const QStringList sources = {
      writeSource(QStringLiteral("Inbox/a.wav"), QByteArray("RIFF a")),
      writeSource(QStringLiteral("x\\Inbox\\b.wav"), QByteArray("RIFF b")),
      writeSource(QStringLiteral("Documents/Inbox/c.wav"), QByteArray("RIFF c")),
  };
  for (const QString& source : sources) {
    // The import has to succeed first: a source that survives a failed import would prove nothing.
    ASSERT_TRUE(awaitTask(audio_import::importAudioFile(*container_, QFileInfo(source).fileName(), source)));
    EXPECT_TRUE(QFile::exists(source)) << source.toStdString();
  }
}

TEST_F(AudioImportTest, BytesServeWhenTheSourceIsGoneAndNothingIsAnError) {
  *probedMs_ = std::nullopt;  // the player reports no duration
  // No file exists at the path, so the bytes are stored instead. The path still supplies the
  // extension, since "memo" has none.
  const std::optional<qint64> id = awaitTask(audio_import::importAudioFile(
      *container_, QStringLiteral("memo"), tempPath(QStringLiteral("gone.aac")), QByteArray("AAC bytes")));
  ASSERT_TRUE(id.has_value());
  // An unknown duration is stored as 0 and does not fail the import.
  EXPECT_EQ(recording(*id).durationSec(), 0);
  ASSERT_EQ(uploads().size(), 1);
  EXPECT_TRUE(uploads().first().endsWith(QStringLiteral(".aac")));

  const qint64 rows = rowCount(*database_, QStringLiteral("recordings"));
  // Absent bytes and present but empty bytes count alike: neither can stand in for a missing
  // source.
  for (const std::optional<QByteArray>& bytes :
       {std::optional<QByteArray>(), std::optional<QByteArray>(QByteArray())}) {
    EXPECT_EQ(failureOf(audio_import::importAudioFile(*container_, QStringLiteral("x.mp3"),
                                                      tempPath(QStringLiteral("missing.mp3")), bytes)),
              l10n::tr().audioNotReadable());
  }
  // A failed import must leave neither a row nor a copy behind, so both counts are compared with
  // those from before the loop.
  EXPECT_EQ(rowCount(*database_, QStringLiteral("recordings")), rows);
  EXPECT_EQ(uploads().size(), 1);
}

TEST_F(AudioImportTest, WithoutWorkspaceNothingIsImported) {
  awaitTask(database_->customStatement(QStringLiteral("DELETE FROM workspaces")));
  // The source is readable, so the empty result can only come from the missing workspace.
  const QString source = writeSource(QStringLiteral("in/a.mp3"), QByteArray("x"));
  EXPECT_EQ(awaitTask(audio_import::importAudioFile(*container_, QStringLiteral("a.mp3"), source)), std::nullopt);
  EXPECT_TRUE(uploads().isEmpty());
}

TEST_F(AudioImportTest, PickerChecksTheKindAndPassesContents) {
  // Cancelled: nothing, and the request offered the twelve extensions for one file with contents.
  EXPECT_EQ(awaitTask(audio_import::pickAndImportAudio(*container_)), std::nullopt);
  // No answer has been queued yet, which the fake treats as a cancelled dialog. The request is
  // checked here because the cases below add more.
  ASSERT_EQ(picker_->requests.size(), 1);
  EXPECT_EQ(picker_->requests.first().extensions, audio_import::allowedExtensions());
  EXPECT_EQ(picker_->requests.first().extensions.size(), 12);
  EXPECT_FALSE(picker_->requests.first().allowMultiple);
  EXPECT_TRUE(picker_->requests.first().withContents);
  EXPECT_EQ(picker_->requests.first().typeName, l10n::tr().audioFilesType());

  struct Case {
    PickedFile file;
    std::optional<QString> failure;
    QString title;
  };
  // The kind is judged by the name or else by the path: "recording" passes through recording.ogg,
  // while "noext" without a path is refused and does not fall back to .m4a. Nothing exists under
  // gone/, so the contents have to serve.
  const QList<Case> cases = {
      {{QStringLiteral("Lecture 3.MP3"), QString(), QByteArray("mp3")}, std::nullopt, QStringLiteral("Lecture 3")},
      {{QString(), tempPath(QStringLiteral("gone/Talk.flac")), QByteArray("flac")},
       std::nullopt,
       QStringLiteral("Talk")},
      {{QStringLiteral("recording"), tempPath(QStringLiteral("gone/recording.ogg")), QByteArray("ogg")},
       std::nullopt,
       QStringLiteral("recording")},
      {{QStringLiteral("notes.pdf"), tempPath(QStringLiteral("gone/notes.pdf")), QByteArray("pdf")},
       l10n::tr().chooseAudioFile(),
       QString()},
      {{QStringLiteral("noext"), QString(), QByteArray("x")}, l10n::tr().chooseAudioFile(), QString()},
  };
  for (const Case& c : cases) {
    picker_->answers.append(QList<PickedFile>{c.file});
    if (c.failure) {
      EXPECT_EQ(failureOf(audio_import::pickAndImportAudio(*container_)), c.failure) << c.file.name.toStdString();
      continue;
    }
    const std::optional<qint64> id = awaitTask(audio_import::pickAndImportAudio(*container_));
    ASSERT_TRUE(id.has_value()) << c.file.name.toStdString();
    EXPECT_EQ(recording(*id).title(), c.title);
  }
}

TEST_F(AudioImportTest, TheShellsImporterIsTheAudioImport) {
  const std::shared_ptr<SharedAudioImporter> importer = container_->read(sharedAudioImporterProvider);
  const QString source = writeSource(QStringLiteral("share/Inbox/shared.m4a"), QByteArray("m4a"));
  const std::optional<qint64> id = awaitTask(importer->importAudioFile(QStringLiteral("shared.m4a"), source));
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(recording(*id).title(), QStringLiteral("shared"));
  EXPECT_TRUE(QFile::exists(source));
  // An empty result although shared.m4a still lies in a folder named Inbox: this importer collects
  // nothing from there by itself.
  EXPECT_TRUE(awaitTask(importer->importInboxAudioFiles()).empty());
}

}  // namespace
