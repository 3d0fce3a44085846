#pragma once

#include "data/data_exceptions.h"
#include "data/field_codec.h"
#include "data/schema_info.h"
#include "data/sql_executor.h"
#include "data/table_query.h"

#include <QCoroTask>

#include <optional>
#include <vector>

// How an insert treats a conflict: fail (plain insert), skip the row (insert-or-ignore), or update the
// existing row with the same present columns (insert-or-update on the primary key).
enum class InsertMode { Insert, InsertOrIgnore, InsertOrUpdate };

// A companion's text form: the class name, "(", "field: Value(...)" or "field: Value.absent()" for each
// slot in order, separated by ", ", then ")".
QString companionText(const QString& className, const std::vector<CompanionSlot>& companionSlots);

// A companion's column map: the present slots as SQL column name and value to bind, in column order.
std::vector<std::pair<QString, SqlValue>> companionColumns(const std::vector<CompanionSlot>& companionSlots);

// Validates a companion's slots against the table before an insert or update is sent. Throws
// InvalidDataException listing every failing field in column order.
void validateCompanion(const TableInfo& table, const QString& className, const std::vector<CompanionSlot>& companionSlots,
                       bool inserting);

// The part of a table object that needs no row type: its description, its name and alias, and the
// statements built from them. The local data wipe walks the tables through this class.
class TableBase {
 public:
  TableBase(const TableInfo& info, SqlExecutor& executor, std::optional<QString> alias = std::nullopt);
  virtual ~TableBase() = default;

  const TableInfo& info() const { return *info_; }
  const QString& sqlName() const { return info_->name; }
  const std::optional<QString>& alias() const { return alias_; }
  // The alias when set, else the SQL name.
  const QString& aliasedName() const { return alias_ ? *alias_ : info_->name; }
  const std::vector<ColumnInfo>& columns() const { return info_->columns; }
  const QStringList& primaryKey() const { return info_->primaryKey; }
  const std::vector<QStringList>& uniqueKeys() const { return info_->uniqueKeys; }
  SqlExecutor& executor() const { return *executor_; }

  // Deletes every row that matches the filter (every row without one) and yields their number.
  QCoro::Task<qint64> deleteWhere(SqlFilter where) const;
  QCoro::Task<qint64> deleteAll() const;

  SqlStatement selectStatement(const SelectQuery& query) const;
  SqlStatement deleteStatement(const std::optional<SqlFilter>& where) const;

  // Two table objects are equal when they describe the same table under the same aliased name.
  bool operator==(const TableBase& other) const {
    return info_ == other.info_ && aliasedName() == other.aliasedName();
  }
  std::size_t hash() const;

 protected:
  // Fails a read meant to give exactly one row (or at most one) that gave `count`.
  [[noreturn]] void throwRowCount(bool exactlyOne, std::size_t count) const;
  SqlStatement insertStatementFor(const QString& companionClass, const std::vector<CompanionSlot>& companionSlots,
                                  InsertMode mode) const;
  std::optional<SqlStatement> updateStatementFor(const QString& companionClass, const std::vector<CompanionSlot>& companionSlots,
                                                 const SqlFilter& where) const;

 private:
  const TableInfo* info_;
  SqlExecutor* executor_;
  std::optional<QString> alias_;
};

inline std::size_t qHash(const TableBase& table, std::size_t seed = 0) { return hashCombine(seed, table.hash()); }

// A table whose rows can be read: select, exactly one row, one row or none.
template <typename Row>
class ReadableTable : public TableBase {
 public:
  using TableBase::TableBase;

  // Maps one result row to a row object; `prefix` puts "prefix." before each column name.
  virtual Row mapRow(const SqlRow& row, QStringView prefix = {}) const = 0;

  // All rows matching the query, in its order. They become row objects where the statement runs (on the
  // database worker for the application's database), as SQLite hands them out.
  QCoro::Task<std::vector<Row>> select(SelectQuery query = {}) const {
    // Filled where the statement runs, read here once the executor's task has finished.
    auto rows = std::make_shared<std::vector<Row>>();
    SqlExecutor::RowReader read = [this, rows](const SqlRow& row) { rows->push_back(mapRow(row)); };
    auto reading = executor().readRows(selectStatement(query), std::move(read));
    co_await std::move(reading);
    co_return std::move(*rows);
  }

  // Exactly one row; fails when the query yields none or more than one.
  QCoro::Task<Row> getSingle(SelectQuery query) const {
    std::vector<Row> rows = co_await select(std::move(query));
    if (rows.size() != 1) throwRowCount(true, rows.size());
    co_return std::move(rows.front());
  }

  // One row or none; fails when the query yields more than one.
  QCoro::Task<std::optional<Row>> getSingleOrNull(SelectQuery query) const {
    std::vector<Row> rows = co_await select(std::move(query));
    if (rows.size() > 1) throwRowCount(false, rows.size());
    if (rows.empty()) co_return std::nullopt;
    co_return std::move(rows.front());
  }
};

// A table that something writes, through its companion: insert, insert-or-ignore, insert-or-update and
// update. Every write validates the companion first and sends nothing when it fails.
template <typename Row, typename Companion>
class WritableTable : public ReadableTable<Row> {
 public:
  using ReadableTable<Row>::ReadableTable;

  // Inserts the present columns (default values when none is present); yields the new row's id.
  QCoro::Task<qint64> insert(Companion companion) const {
    const SqlResult result = co_await this->executor().execute(insertStatement(companion));
    co_return result.lastInsertRowId;
  }

  // An insert that SQLite skips when it would violate the primary key or a UNIQUE constraint; yields
  // the new row's id, or nothing when the row was skipped.
  QCoro::Task<std::optional<qint64>> insertOrIgnore(Companion companion) const {
    const SqlResult result = co_await this->executor().execute(insertStatement(companion, InsertMode::InsertOrIgnore));
    if (result.changes == 0) co_return std::nullopt;
    co_return result.lastInsertRowId;
  }

  // An insert whose conflict on the primary key updates the existing row with the same present
  // columns; yields the id of the row inserted or updated.
  QCoro::Task<qint64> insertOnConflictUpdate(Companion companion) const {
    const SqlResult result = co_await this->executor().execute(insertStatement(companion, InsertMode::InsertOrUpdate));
    if (!result.rows.empty() && !result.rows.front().empty() &&
        result.rows.front().front().type() == SqlValue::Type::Integer) {
      co_return result.rows.front().front().integer();
    }
    co_return result.lastInsertRowId;
  }

  // Writes the present columns to every row matching the filter; yields the number of rows updated.
  // A companion without a present column yields 0 and sends no statement.
  QCoro::Task<qint64> update(Companion companion, SqlFilter where) const {
    std::optional<SqlStatement> statement = updateStatement(companion, where);
    if (!statement) co_return 0;
    const SqlResult result = co_await this->executor().execute(std::move(*statement));
    co_return result.changes;
  }

  // Throws InvalidDataException when the companion cannot be used for an insert (or an update).
  void validateIntegrity(const Companion& companion, bool inserting) const {
    validateCompanion(this->info(), Companion::className(), companion.slotStates(), inserting);
  }

  // The statements of the writes above, validated, for a batch.
  SqlStatement insertStatement(const Companion& companion, InsertMode mode = InsertMode::Insert) const {
    return this->insertStatementFor(Companion::className(), companion.slotStates(), mode);
  }
  std::optional<SqlStatement> updateStatement(const Companion& companion, const SqlFilter& where) const {
    return this->updateStatementFor(Companion::className(), companion.slotStates(), where);
  }
};
