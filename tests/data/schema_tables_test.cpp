// The schema as SQLite sees it: each table created from its generated CREATE text in a fresh file must
// show the columns, types, nullability, defaults, keys, unique constraints and indices of the schema
// description; the files stay under build/test-artifacts/schema/ for inspection.

#include "data/data_exceptions.h"
#include "data/schema/database_tables.h"
#include "data/schema_info.h"
#include "data/sync_sqlite_executor.h"
#include "support/await.h"
#include "support/test_paths.h"
#include "data/database_fixtures.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

#include <sqlite3.h>

#include <map>
#include <set>

using test_support::runSql;

namespace {

// The directory is shared by the tests here, so each test needs a file name of its own; a file
// left by an earlier run is still there unless the caller removes it.
QString artifactFile(const QString& name) { return test_support::artifactDir(QStringLiteral("schema")) + QLatin1Char('/') + name; }

// Keeps the order of schemaTables(), which the first test compares and the parameterized suite at
// the end uses for its instances.
std::vector<QString> schemaTableNames() {
  std::vector<QString> names;
  for (const TableInfo& table : schemaTables()) names.push_back(table.name);
  return names;
}

// A column without a default has SQL NULL in dflt_value; turning it into plain text lets the
// column loop compare both cases as strings. Both sides go through this function, so the exact
// form of debugText() does not matter.
std::string columnText(const SqlValue& value) { return value.isNull() ? "NULL" : value.debugText().toStdString(); }

}  // namespace

// The expected names are written out rather than derived, so adding, dropping or moving a table
// fails here until the list is changed as well. A new table also needs its place in the version
// map if it is later than version 1, in the count of the last test, and among the defaults cases.
TEST(SchemaDescription, HoldsTheThirtyThreeTablesAndSevenIndicesInCreationOrder) {
  const std::vector<QString> expected = {
      "users", "auth_tokens", "plans", "subscriptions", "usage_quotas", "workspaces", "workspace_members",
      "recordings", "transcript_segments", "bookmarks", "recording_shares", "folders", "recording_folders",
      "user_settings", "devices", "templates", "deleted_items", "sync_queue", "courses", "lecture_courses",
      "course_domains", "course_arguments", "knowledge_nodes", "quiz_items", "emphasis_marks", "lecture_summaries",
      "quiz_attempts", "student_node_states", "professor_insights", "course_previews", "course_books",
      "recording_materials", "recording_audio_parts"};
  EXPECT_EQ(schemaTableNames(), expected);

  // DatabaseTables takes an executor, so it gets one on a throwaway file; the test sends no
  // statement itself. It checks that the table objects come in the same order as the descriptions.
  SyncSqliteExecutor executor(artifactFile(QStringLiteral("unused.sqlite")));
  DatabaseTables tables(executor);
  std::vector<QString> allTables;
  for (TableBase* table : tables.allTables()) allTables.push_back(table->sqlName());
  EXPECT_EQ(allTables, expected);
  QFile::remove(artifactFile(QStringLiteral("unused.sqlite")));

  // Each statement is paired with its upgradeStep. The four with 0 index tables of version 1; 7, 8
  // and 9 equal the versions at which course_books, recording_audio_parts and recording_materials
  // joined.
  const std::vector<std::pair<QString, int>> indices = {
      {"CREATE INDEX IF NOT EXISTS idx_recordings_workspace_created ON recordings (workspace_id, created_at DESC)", 0},
      {"CREATE INDEX IF NOT EXISTS idx_transcript_recording_start ON transcript_segments (recording_id, start_ms)", 0},
      {"CREATE INDEX IF NOT EXISTS idx_bookmarks_recording ON bookmarks (recording_id, timestamp_ms)", 0},
      {"CREATE INDEX IF NOT EXISTS idx_deleted_items_purge ON deleted_items (purge_at)", 0},
      {"CREATE INDEX IF NOT EXISTS idx_course_books_course ON course_books (course_id)", 7},
      {"CREATE INDEX IF NOT EXISTS idx_recording_audio_parts ON recording_audio_parts (recording_id, sort_order)", 8},
      {"CREATE INDEX IF NOT EXISTS idx_recording_materials_recording ON recording_materials (recording_id)", 9},
  };
  // This must stop the test on a mismatch, because the loop uses one index for both lists.
  ASSERT_EQ(schemaIndices().size(), indices.size());
  for (std::size_t i = 0; i < indices.size(); ++i) {
    // Comparing the whole statement covers the index name, its table, the column order and DESC in
    // one step.
    EXPECT_EQ(createIndexSql(schemaIndices()[i]), indices[i].first);
    EXPECT_EQ(schemaIndices()[i].upgradeStep, indices[i].second) << indices[i].first.toStdString();
  }
}

TEST(SchemaDescription, TablesAndAddedColumnsCarryTheVersionTheyJoined) {
  // Only tables later than version 1 are listed; the lookup below expects 1 for a name it does not
  // find. A new table of version 10, say, fails until it has an entry here.
  const std::map<QString, int> tableVersions = {
      {"courses", 2},        {"lecture_courses", 2},   {"knowledge_nodes", 2},     {"quiz_items", 2},
      {"emphasis_marks", 3}, {"lecture_summaries", 3}, {"quiz_attempts", 3},       {"student_node_states", 4},
      {"professor_insights", 4}, {"course_domains", 5}, {"course_arguments", 5},  {"course_previews", 6},
      {"course_books", 7},   {"recording_audio_parts", 8}, {"recording_materials", 9}};
  std::set<QString> addedColumns;
  for (const TableInfo& table : schemaTables()) {
    const auto found = tableVersions.find(table.name);
    EXPECT_EQ(table.sinceVersion, found == tableVersions.end() ? 1 : found->second) << table.name.toStdString();
    for (const ColumnInfo& column : table.columns) {
      // A column counts as added when its version differs from its table's: knowledge_nodes is at
      // 2 and its domain_id at 5, which gives "knowledge_nodes.domain_id@5".
      if (column.sinceVersion != table.sinceVersion) addedColumns.insert(table.name + "." + column.name + "@" + QString::number(column.sinceVersion));
    }
  }
  // The set must match exactly, so an extra entry, a lost one or another version number fails.
  EXPECT_EQ(addedColumns, (std::set<QString>{"knowledge_nodes.domain_id@5", "courses.syllabus_text@6"}));

  // A table created as it stood before a column joined lacks that column.
  EXPECT_FALSE(createTableSql(schemaTable(u"knowledge_nodes"), 4).contains("domain_id"));
  // The version argument is inclusive: a column that joined at 5 is missing at 4 and present at 5.
  EXPECT_TRUE(createTableSql(schemaTable(u"knowledge_nodes"), 5).contains("domain_id"));
}

TEST(SchemaStatements, FollowTheStatementForms) {
  // Without a version argument the newest form is written, so domain_id appears. An automatic key
  // carries PRIMARY KEY AUTOINCREMENT on its own column, and nullable columns say NULL explicitly.
  EXPECT_EQ(createTableSql(schemaTable(u"knowledge_nodes")),
            "CREATE TABLE IF NOT EXISTS \"knowledge_nodes\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
            "\"course_id\" INTEGER NOT NULL, \"parent_id\" INTEGER NULL, \"domain_id\" INTEGER NULL, "
            "\"title\" TEXT NOT NULL, \"status\" TEXT NOT NULL DEFAULT 'suggested', \"source_segment_id\" INTEGER NULL, "
            "\"source_ms\" INTEGER NULL);");
  // This key is not automatic, so it becomes a PRIMARY KEY clause after the columns. The boolean
  // is stored as INTEGER, with a CHECK that limits it to 0 and 1.
  EXPECT_EQ(createTableSql(schemaTable(u"user_settings")),
            "CREATE TABLE IF NOT EXISTS \"user_settings\" (\"user_id\" INTEGER NOT NULL, "
            "\"transcription_lang\" TEXT NOT NULL DEFAULT 'zh-TW', \"ai_note_lang\" TEXT NOT NULL DEFAULT 'zh-TW', "
            "\"quick_record_pref\" TEXT NOT NULL DEFAULT '', "
            "\"notification_enabled\" INTEGER NOT NULL DEFAULT 1 CHECK (\"notification_enabled\" IN (0, 1)), "
            "PRIMARY KEY (\"user_id\"));");
  // A unique key over several columns cannot sit on one column, so it follows the column list.
  EXPECT_EQ(createTableSql(schemaTable(u"workspace_members")),
            "CREATE TABLE IF NOT EXISTS \"workspace_members\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
            "\"workspace_id\" INTEGER NOT NULL, \"user_id\" INTEGER NOT NULL, \"role\" TEXT NOT NULL, "
            "\"joined_at\" INTEGER NOT NULL, UNIQUE (\"workspace_id\", \"user_id\"));");
  // A single unique column has UNIQUE inline instead, and the REAL default keeps its decimal
  // point.
  EXPECT_EQ(createTableSql(schemaTable(u"student_node_states")),
            "CREATE TABLE IF NOT EXISTS \"student_node_states\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
            "\"node_id\" INTEGER NOT NULL UNIQUE, \"mastery\" REAL NOT NULL DEFAULT 0.0, "
            "\"streak\" INTEGER NOT NULL DEFAULT 0, \"interval_days\" INTEGER NOT NULL DEFAULT 1, "
            "\"due_at\" INTEGER NOT NULL, \"last_reviewed_at\" INTEGER NOT NULL);");
  EXPECT_EQ(addColumnSql(schemaTable(u"knowledge_nodes"), *schemaTable(u"knowledge_nodes").column(u"domain_id")),
            "ALTER TABLE \"knowledge_nodes\" ADD COLUMN \"domain_id\" INTEGER NULL;");
  // SQLite refuses to add a NOT NULL column unless it has a default that is not NULL, so the
  // DEFAULT '' is what lets this statement run on an existing table.
  EXPECT_EQ(addColumnSql(schemaTable(u"courses"), *schemaTable(u"courses").column(u"syllabus_text")),
            "ALTER TABLE \"courses\" ADD COLUMN \"syllabus_text\" TEXT NOT NULL DEFAULT '';");

  // A text default holding a single quote is written with the quote doubled, and SQLite reads it back.
  ColumnInfo quoted{"greeting", "greeting", FieldType::Text, false, ColumnDefault(std::in_place_type<QString>, "it's")};
  EXPECT_EQ(columnDefinitionSql(quoted), "\"greeting\" TEXT NOT NULL DEFAULT 'it''s'");
  SyncSqliteExecutor executor(artifactFile(QStringLiteral("quoted_default.sqlite")));
  // The file is not removed beforehand, so the table of an earlier run has to go or the CREATE
  // below would fail.
  runSql(executor, "DROP TABLE IF EXISTS quoted");
  runSql(executor, "CREATE TABLE quoted (id INTEGER PRIMARY KEY, " + columnDefinitionSql(quoted) + ")");
  // DEFAULT VALUES names no column, so the greeting can only come from the default clause under
  // test.
  runSql(executor, "INSERT INTO quoted DEFAULT VALUES");
  EXPECT_EQ(runSql(executor, "SELECT greeting FROM quoted").rows.at(0).at(0), SqlValue("it's"));
}

// One fresh file per table, created from the generated statement, compared with the description.
class SchemaTableTest : public ::testing::TestWithParam<QString> {};

TEST_P(SchemaTableTest, SqliteSeesTheDescribedColumnsKeysAndIndices) {
  const TableInfo& table = schemaTable(GetParam());
  const QString path = artifactFile(table.name + QStringLiteral(".sqlite"));
  // Must come before the executor opens the file: the CREATE says IF NOT EXISTS, so a table left
  // by an earlier run would be kept and inspected in place of the current one.
  QFile::remove(path);
  SyncSqliteExecutor executor(path);
  runSql(executor, createTableSql(table));
  // Holds pointers into the list from schemaIndices(), which must stay in place until the end of
  // the test.
  std::vector<const IndexInfo*> indices;
  for (const IndexInfo& index : schemaIndices()) {
    // The file has just this one table, so an index on another table could not be created in it.
    if (index.table == table.name) {
      runSql(executor, createIndexSql(index));
      indices.push_back(&index);
    }
  }

  const SqlResult info = runSql(executor, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid",
                                {table.name});
  ASSERT_EQ(info.rows.size(), table.columns.size());
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const ColumnInfo& column = table.columns[i];
    const auto& row = info.rows[i];
    SCOPED_TRACE(column.name.toStdString());
    EXPECT_EQ(row[0], SqlValue(column.name));
    EXPECT_EQ(row[1], SqlValue(column.sqlType()));
    EXPECT_EQ(row[2], SqlValue(column.nullable ? 0 : 1));
    // SQLite reports a default as the literal written in the statement, quotes included, so a text
    // default is compared through defaultLiteral() and not by its bare value.
    EXPECT_EQ(columnText(row[3]), column.hasDefault() ? columnText(SqlValue(defaultLiteral(column.defaultValue))) : "NULL");
    const qsizetype keyPosition = table.primaryKey.indexOf(column.name);
    // SQLite numbers key columns from 1 and gives 0 to the others. indexOf() returns -1 for a
    // column outside the key, so adding 1 maps both: -1 to 0, first key column 0 to 1.
    EXPECT_EQ(row[4], SqlValue(keyPosition + 1));
  }

  // Indices: the plain ones by name and columns; UNIQUE constraints and a composite key as SQLite's own.
  std::set<QStringList> expectedUnique;
  // A single unique column becomes a list of one, so it can share a set with the longer keys:
  // student_node_states gives {node_id}, workspace_members gives {workspace_id, user_id}.
  for (const ColumnInfo& column : table.columns) {
    if (column.unique) expectedUnique.insert(QStringList{column.name});
  }
  for (const QStringList& key : table.uniqueKeys) expectedUnique.insert(key);
  // A lone INTEGER primary key is SQLite's row id itself and gets no index. Any other key gets an
  // automatic one with origin "pk", which the check after the loop relies on.
  const bool rowidKey = table.primaryKey.size() == 1 && table.column(table.primaryKey.first())->type == FieldType::Integer;

  std::set<QStringList> actualUnique;
  std::vector<QString> plainNames;
  bool compositeKeyIndex = false;
  const SqlResult list = runSql(executor, "SELECT name, \"unique\", origin FROM pragma_index_list(?) ORDER BY name", {table.name});
  for (const auto& index : list.rows) {
    const QString name = index[0].text();
    const QString origin = index[2].text();
    // index_xinfo also reports the sort direction, but lists the row id that ends each index entry
    // too; key = 1 leaves that out.
    const SqlResult columns = runSql(executor, "SELECT name, \"desc\" FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno", {name});
    // Origin "c" marks an index made by CREATE INDEX; the others come from constraints in the
    // table statement.
    if (origin == "c") {
      plainNames.push_back(name);
      EXPECT_EQ(index[1], SqlValue(0)) << name.toStdString();
      const auto described = std::find_if(indices.begin(), indices.end(), [&](const IndexInfo* i) { return i->name == name; });
      // Has to stop the test, since the lines below dereference the iterator.
      ASSERT_NE(described, indices.end()) << name.toStdString();
      ASSERT_EQ(columns.rows.size(), (*described)->columns.size());
      for (std::size_t c = 0; c < columns.rows.size(); ++c) {
        EXPECT_EQ(columns.rows[c][0], SqlValue((*described)->columns[c].name));
        EXPECT_EQ(columns.rows[c][1], SqlValue((*described)->columns[c].descending ? 1 : 0));
      }
    } else {
      QStringList names;
      for (const auto& column : columns.rows) names << column[0].text();
      if (origin == "pk") {
        compositeKeyIndex = true;
        EXPECT_EQ(names, table.primaryKey);
      } else {
        // What is left are the UNIQUE constraints. Their automatic names say nothing about the
        // columns, so they are compared by column list, where order counts.
        actualUnique.insert(names);
      }
    }
  }
  EXPECT_EQ(actualUnique, expectedUnique);
  EXPECT_EQ(compositeKeyIndex, !rowidKey);
  std::vector<QString> describedNames;
  for (const IndexInfo* index : indices) describedNames.push_back(index->name);
  // The query returned the names sorted, while the described ones are in creation order.
  std::sort(describedNames.begin(), describedNames.end());
  EXPECT_EQ(plainNames, describedNames);

  // Each boolean column carries its CHECK in the stored statement, and the automatic key its clause.
  const QString stored = runSql(executor, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?", {table.name}).rows.at(0).at(0).text();
  for (const ColumnInfo& column : table.columns) {
    if (column.type == FieldType::Boolean) {
      EXPECT_TRUE(stored.contains("CHECK (\"" + column.name + "\" IN (0, 1))")) << stored.toStdString();
    }
    if (column.autoKey) {
      EXPECT_TRUE(stored.contains("\"" + column.name + "\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT"));
    }
  }
}

// The table name becomes the end of the test name, where gtest accepts letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(AllTables, SchemaTableTest, ::testing::ValuesIn(schemaTableNames()),
                         [](const ::testing::TestParamInfo<QString>& info) { return info.param.toStdString(); });

TEST(SchemaFile, NewFileHoldsAllTablesAndIndices) {
  const QString path = artifactFile(QStringLiteral("all_tables.sqlite"));
  // With an old file in place the counts below could be met by tables of an earlier run.
  QFile::remove(path);
  SyncSqliteExecutor executor(path);
  test_support::createSchema(executor);
  // The statements may run again: everything is created "IF NOT EXISTS".
  test_support::createSchema(executor);
  // AUTOINCREMENT makes SQLite add its own sqlite_sequence table, which the name filter keeps out
  // of the count.
  EXPECT_EQ(runSql(executor, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'").rows[0][0], SqlValue(33));
  // The prefix leaves out the automatic indices behind UNIQUE constraints and composite keys,
  // which are named sqlite_autoindex_ and so on.
  EXPECT_EQ(runSql(executor, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'").rows[0][0], SqlValue(7));
}
