#pragma once

#include "data/schema_info.h"

class SqliteConnection;

#include <QString>

#include <vector>

// What the creation step and each upgrade step do, derived from the schema description.
namespace schema_upgrade {

struct AddedColumn {
  const TableInfo* table;
  const ColumnInfo* column;
};

struct Step {
  int number = 0;
  std::vector<const TableInfo*> createdTables;  // in table order, with their current columns
  std::vector<AddedColumn> addedColumns;        // columns that joined tables of an earlier version
  std::vector<const IndexInfo*> createdIndices;
};

// The creation step's statements: every table in table order, then every index.
std::vector<QString> creationStatements();

// The upgrade steps that a file stored at `fromVersion` needs, in ascending order (none when the
// version is current or newer).
std::vector<Step> stepsFrom(int fromVersion);

// Runs the creation step on an open connection: the create statements skip what already exists.
void create(SqliteConnection& connection);

// Runs the upgrade steps from `fromVersion` on an open connection. A column that a step adds is skipped
// when the table already has it (a table that an earlier step of the same upgrade created has its
// current columns).
void upgrade(SqliteConnection& connection, int fromVersion);

}  // namespace schema_upgrade
