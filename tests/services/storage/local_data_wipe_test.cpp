// The local data wipe over a real database file, real folders and the in-memory stores.

#include "services/storage/local_data_wipe.h"

#include "data/database_seed.h"
#include "services/ai/ai_settings_store.h"
#include "support/in_memory_preference_store.h"
#include "support/in_memory_secure_store.h"
#include "support/temp_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <map>

using test_support::awaitTask;
using test_support::rowCount;

namespace {

// Runs LocalDataWipe against a database file, folders on disk and in-memory stores, then looks at
// what is left. The fixture fills the secure store and the preferences; the tests add rows and
// files, call wipeAll and compare. They cover a full wipe, a wipe whose data root is the Documents
// folder, where the user's own files must survive, and a wipe that fails while deleting rows. This
// text is planted in the transcript rows so that the raw bytes of the database file can be
// searched for it afterwards.
const QString kLectureText = QStringLiteral("Confidential lecture words 7f3a9c");

// Opening a file for writing does not create its folders, so they are made first. A failed ASSERT
// leaves this helper but not the calling test, which runs on with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes = "data") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// One row in every table, each column given a value of its type, so that a wipe that missed a table
// would leave a row behind.
void fillEveryTable(AppDatabase& database) {
  for (const TableInfo& table : schemaTables()) {
    QStringList names;
    QStringList marks;
    std::vector<SqlValue> values;
    for (const ColumnInfo& column : table.columns) {
      // Keys that the database assigns are left out, so the new row takes the next id after the
      // seeded ones.
      if (column.autoKey) continue;
      names << QLatin1Char('"') + column.name + QLatin1Char('"');
      marks << QStringLiteral("?");
      switch (column.type) {
        case FieldType::Text:
          values.emplace_back(table.name == QLatin1String("transcript_segments") ? kLectureText : column.name);
          break;
        case FieldType::Double:
          values.emplace_back(1.5);
          break;
        case FieldType::Boolean:
          values.emplace_back(1);
          break;
        default:
          // The count of values gathered so far keeps the numbers in a row apart: as the first
          // value it is 1000, as the fourth 1003.
          values.emplace_back(1000 + static_cast<qint64>(values.size()));
      }
    }
    const QString sql = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                            .arg(table.name, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    awaitTask(database.customStatement(sql, values));
  }
}

// MAX over an empty table is NULL, which COALESCE turns into 0.
qint64 maxId(AppDatabase& database, const QString& table) {
  return awaitTask(database.customSelect(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM \"%1\"").arg(table))).rows[0][0].integer();
}

class LocalDataWipeTest : public test_support::TempDatabaseTest {
 protected:
  void SetUp() override {
    TempDatabaseTest::SetUp();
    secure_ = std::make_shared<test_support::InMemorySecureStore>();
    preferences_ = std::make_shared<test_support::InMemoryPreferenceStore>();
    aiSettings_ = std::make_shared<AiSettingsStore>(secure_, preferences_);
    // The wipe has to tell these entries apart by key: the three that start with "ai_" must go,
    // while "member_session" belongs to something else and must stay.
    awaitTask(secure_->write("ai_api_key_openai", "sk-openai"));
    awaitTask(secure_->write("ai_api_key_anthropic", "sk-anthropic"));
    awaitTask(secure_->write("ai_chatgpt_session", "{\"accountId\":\"a\"}"));
    awaitTask(secure_->write("member_session", "kept"));
    preferences_->setBool("consent_llm_transcript", true);
    preferences_->setString("app_language", "de");
    // An API key can also sit in the preferences, outside the secure store, so clearing the secure
    // store alone would leave it behind.
    preferences_->setString("ai_api_key_prefs_gemini", "legacy");
  }

  std::shared_ptr<test_support::InMemorySecureStore> secure_;
  std::shared_ptr<test_support::InMemoryPreferenceStore> preferences_;
  std::shared_ptr<AiSettingsStore> aiSettings_;
};

TEST_F(LocalDataWipeTest, RemovesEveryRowFolderKeyAndPreferenceAndLeavesTheSeedOfAFirstRun) {
  const QString path = tempPath("wipe.sqlite");
  auto database = openDatabase("wipe.sqlite");
  awaitTask(seedDatabase(*database));
  fillEveryTable(*database);
  // The highest ids are noted before the wipe and compared with the lowest ids after it. If the
  // highest was 3, the rows seeded anew must start at 4 or above.
  std::map<QString, qint64> idsBefore;
  for (const char* table : {"users", "workspaces", "recordings", "transcript_segments"}) {
    idsBefore[table] = maxId(*database, table);
  }

  const QString root = dataRoot().support();
  for (const char* file : {"recordings/rec_1.wav", "recordings/notes.txt", "uploads/upload_2.m4a",
                           "course_books/3/0b8e4f5a-1c2d-4e5f-8a9b-0c1d2e3f4a5b.pdf", "exports/recording_1.txt",
                           "vad_models/silero.onnx"}) {
    writeFile(QDir(root).filePath(file));
  }

  LocalDataWipe wipe(*database, aiSettings_, preferences_);
  awaitTask(wipe.wipeAll());

  // The rows of a first run, and nothing else.
  const std::map<QString, qint64> seeded = {{"plans", 1}, {"users", 1}, {"subscriptions", 1}, {"usage_quotas", 1},
                                            {"workspaces", 1}, {"workspace_members", 1}, {"user_settings", 1},
                                            {"recordings", 2}, {"transcript_segments", 1}};
  for (const TableInfo& table : schemaTables()) {
    const auto found = seeded.find(table.name);
    // A table missing from the map must be empty, so a table added to the schema is checked
    // without a change here.
    EXPECT_EQ(rowCount(*database, table.name), found == seeded.end() ? 0 : found->second) << table.name.toStdString();
  }
  // Keys keep counting: a new row never takes the id of a deleted one.
  for (const auto& [table, before] : idsBefore) {
    const SqlResult lowest = awaitTask(database->customSelect(QStringLiteral("SELECT MIN(id) FROM \"%1\"").arg(table)));
    EXPECT_GT(lowest.rows[0][0].integer(), before) << table.toStdString();
  }
  // A recording could start now: the first workspace and user exist.
  const Workspace workspace = awaitTask(ensureDefaultWorkspace(*database));
  EXPECT_NE(workspace.name(), "Default workspace");

  for (const char* folder : {"recordings", "uploads", "course_books", "exports"}) {
    EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath(folder))) << folder;
  }
  EXPECT_TRUE(QFileInfo::exists(QDir(root).filePath("vad_models/silero.onnx")));
  EXPECT_TRUE(QFileInfo::exists(path));

  const QMap<QString, QString> secrets{{"member_session", "kept"}};
  // Comparing the whole map catches both an AI key left behind and an unrelated entry lost.
  EXPECT_EQ(secure_->entries(), secrets);
  EXPECT_TRUE(preferences_->keys().isEmpty());

  // The deleted text is gone from the file itself, not only from the tables.
  EXPECT_EQ(awaitTask(database->customSelect("PRAGMA freelist_count")).rows[0][0].integer(), 0);
  // The connection is closed before the file is read, so that the bytes searched are the ones it
  // finally leaves on disk.
  database->close();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains(kLectureText.toUtf8()));
}

TEST_F(LocalDataWipeTest, InTheDocumentsFolderOnlyTheFilesTheApplicationNamedGo) {
  // A run whose move of old data failed keeps the Documents folder as its data root.
  const QString documents = dataRoot().documents();
  AppDataDir::resetForTesting();
  // Both folders are the same here, so path() has to return Documents. The lambda holds its own
  // copy of the string and does not depend on this test's locals.
  AppDataDir::setFolderLookupForTesting([documents] { return PlatformFolders{documents, documents}; });
  ASSERT_EQ(awaitTask(AppDataDir::path()), documents);

  const QStringList own = {"recordings/rec_1.wav", "recordings/merged_2.wav", "uploads/upload_2.m4a",
                           "course_books/5/0b8e4f5a-1c2d-4e5f-8a9b-0c1d2e3f4a5b.pdf", "exports/recording_4.srt"};
  // Each of these differs from the application's files in one respect: the name, as "holiday.jpg"
  // beside "recording_4.srt", or the place, as "Letters/rec_3.wav", which is named like a
  // recording but lies outside the application's folders.
  const QStringList users = {"recordings/lecture notes.txt", "course_books/Personal/thesis.pdf",
                             "course_books/5/my copy.pdf", "exports/holiday.jpg", "Letters/rec_3.wav"};
  for (const QString& file : own + users) writeFile(QDir(documents).filePath(file));

  auto database = openDatabase();
  LocalDataWipe wipe(*database, aiSettings_, preferences_);
  awaitTask(wipe.wipeAll());

  for (const QString& file : own) EXPECT_FALSE(QFileInfo::exists(QDir(documents).filePath(file))) << file.toStdString();
  for (const QString& file : users) EXPECT_TRUE(QFileInfo::exists(QDir(documents).filePath(file))) << file.toStdString();
  // A folder that held only the application's files goes with them.
  EXPECT_FALSE(QFileInfo::exists(QDir(documents).filePath("uploads")));
  // This folder stays because "lecture notes.txt" is still in it.
  EXPECT_TRUE(QFileInfo::exists(QDir(documents).filePath("recordings")));
}

TEST_F(LocalDataWipeTest, FailingRowDeletionRemovesNothing) {
  auto database = openDatabase();
  awaitTask(seedDatabase(*database));
  // The trigger fires per deleted row, so the seeded user is needed for the failure to happen;
  // with an empty table the deletion would succeed.
  awaitTask(database->customStatement(
      "CREATE TRIGGER keep_users BEFORE DELETE ON users BEGIN SELECT RAISE(ABORT, 'users are kept'); END"));
  const QString recording = QDir(dataRoot().support()).filePath("recordings/rec_1.wav");
  writeFile(recording);

  LocalDataWipe wipe(*database, aiSettings_, preferences_);
  EXPECT_THROW(awaitTask(wipe.wipeAll()), SqlException);

  // "recordings" comes before "users" in the reverse order: its deletion was rolled back.
  EXPECT_EQ(rowCount(*database, "recordings"), 2);
  EXPECT_EQ(rowCount(*database, "transcript_segments"), 1);
  // The file, the key and the preference are still there because a failed row deletion ends the
  // wipe before it reaches them. Removing them first would lose them while the rows stay.
  EXPECT_TRUE(QFileInfo::exists(recording));
  EXPECT_EQ(secure_->entries().value("ai_api_key_openai"), "sk-openai");
  EXPECT_EQ(preferences_->getString("app_language"), "de");
}

}  // namespace
