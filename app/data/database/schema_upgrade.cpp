/*
 * Derives SQL from the schema description: the whole current schema for a new file, or one step
 * per version for an older one. Nothing here begins a transaction or writes user_version; the open
 * sequence does both around these calls, so a failed upgrade is rolled back whole.
 */
#include "data/database/schema_upgrade.h"

#include "data/sqlite_connection.h"

#include <algorithm>

namespace schema_upgrade {

std::vector<QString> creationStatements() {
  std::vector<QString> statements;
  for (const TableInfo& table : schemaTables()) statements.push_back(createTableSql(table));
  for (const IndexInfo& index : schemaIndices()) statements.push_back(createIndexSql(index));
  return statements;
}

std::vector<Step> stepsFrom(int fromVersion) {
  std::vector<Step> steps;
  // Stored versions 0 and 1 both start at step 2; with kSchemaVersion 5, a file at 3 gets steps 4
  // and 5.
  for (int number = std::max(fromVersion, 1) + 1; number <= kSchemaVersion; ++number) {
    Step step;
    step.number = number;
    for (const TableInfo& table : schemaTables()) {
      if (table.sinceVersion == number) {
        step.createdTables.push_back(&table);
        continue;
      }
      if (table.sinceVersion > number) continue;
      for (const ColumnInfo& column : table.columns) {
        if (column.sinceVersion == number) step.addedColumns.push_back({&table, &column});
      }
    }
    for (const IndexInfo& index : schemaIndices()) {
      if (index.upgradeStep == number) step.createdIndices.push_back(&index);
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

void create(SqliteConnection& connection) {
  for (const QString& statement : creationStatements()) connection.run({statement, {}});
}

namespace {

bool hasColumn(SqliteConnection& connection, const QString& table, const QString& column) {
  const SqlStatement query{QStringLiteral("SELECT 1 FROM pragma_table_info(?) WHERE name = ?"), {table, column}};
  return !connection.run(query).rows.empty();
}

}  // namespace

void upgrade(SqliteConnection& connection, int fromVersion) {
  for (const Step& step : stepsFrom(fromVersion)) {
    for (const TableInfo* table : step.createdTables) connection.run({createTableSql(*table), {}});
    for (const AddedColumn& added : step.addedColumns) {
      // A table created in step 3 already has a column of version 5, yet step 5 still lists it,
      // and adding it twice would fail.
      if (hasColumn(connection, added.table->name, added.column->name)) continue;
      connection.run({addColumnSql(*added.table, *added.column), {}});
    }
    // Indices come last because they may cover columns added just above.
    for (const IndexInfo* index : step.createdIndices) connection.run({createIndexSql(*index), {}});
  }
}

}  // namespace schema_upgrade
