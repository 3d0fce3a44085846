/*
 * Turns companion slots, filters and select queries into SQL text with bound arguments, and runs
 * the two deletes itself. The insert and update builders pass the slots through validateCompanion
 * before composing anything, so a rejected companion produces no statement. Table and column names
 * enter the text through quotedIdentifier, while values go into args, whose order must match the
 * order of the placeholders. The insert, update and select builders only return statements; the
 * templates in the header hand them to the executor.
 */
#include "data/table_base.h"

namespace {

const QString kMissingRequired = QStringLiteral("This value was required, but isn't present");
const QString kNullInNotNull =
    QStringLiteral("This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.");

}  // namespace

QString companionText(const QString& className, const std::vector<CompanionSlot>& companionSlots) {
  QStringList parts;
  for (const CompanionSlot& slot : companionSlots) parts << slot.field + QStringLiteral(": ") + slot.text;
  return className + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

std::vector<std::pair<QString, SqlValue>> companionColumns(const std::vector<CompanionSlot>& companionSlots) {
  std::vector<std::pair<QString, SqlValue>> columns;
  for (const CompanionSlot& slot : companionSlots) {
    // A present slot that holds null is kept: setting a column to null is not the same as leaving
    // it out.
    if (slot.present) columns.emplace_back(slot.column, slot.sqlValue);
  }
  return columns;
}

void validateCompanion(const TableInfo& table, const QString& className, const std::vector<CompanionSlot>& companionSlots,
                       bool inserting) {
  QString failures;
  for (const CompanionSlot& slot : companionSlots) {
    const ColumnInfo* column = table.column(slot.column);
    if (column == nullptr) continue;  // the row id slot of a table with a composite key
    // An explicit null in a NOT NULL column fails for inserts and updates alike. A column left out
    // fails only on insert, because an update leaves unnamed columns as they are.
    if (slot.present && slot.empty && !column->nullable) {
      failures += QStringLiteral("• ") + slot.field + QStringLiteral(": ") + kNullInNotNull + QLatin1Char('\n');
    } else if (!slot.present && inserting && column->requiredOnInsert) {
      failures += QStringLiteral("• ") + slot.field + QStringLiteral(": ") + kMissingRequired + QLatin1Char('\n');
    }
  }
  if (failures.isEmpty()) return;
  throw InvalidDataException(QStringLiteral("Sorry, ") + companionText(className, companionSlots) +
                             QStringLiteral(" cannot be used for that because: \n") + failures);
}

// Only the addresses of the description and the executor are kept, so both must outlive the table
// object. Equality compares the description's address too, so two TableInfo copies with the same
// content count as different tables.
TableBase::TableBase(const TableInfo& info, SqlExecutor& executor, std::optional<QString> alias)
    : info_(&info), executor_(&executor), alias_(std::move(alias)) {}

void TableBase::throwRowCount(bool exactlyOne, std::size_t count) const {
  throw RowReadException((exactlyOne ? QStringLiteral("Expected exactly one row of \"%1\", got %2")
                                     : QStringLiteral("Expected at most one row of \"%1\", got %2"))
                             .arg(sqlName())
                             .arg(count));
}

// Equal tables share the description and the aliased name, so they also hash alike, as hashed
// containers require.
std::size_t TableBase::hash() const { return hashCombine(qHash(aliasedName()), qHash(sqlName())); }

QCoro::Task<qint64> TableBase::deleteWhere(SqlFilter where) const {
  const SqlResult result = co_await executor().execute(deleteStatement(where));
  co_return result.changes;
}

QCoro::Task<qint64> TableBase::deleteAll() const {
  const SqlResult result = co_await executor().execute(deleteStatement(std::nullopt));
  co_return result.changes;
}

SqlStatement TableBase::selectStatement(const SelectQuery& query) const {
  SqlStatement statement;
  statement.sql = QStringLiteral("SELECT * FROM ") + quotedIdentifier(sqlName());
  // Filters and ordering terms name columns without a table prefix, so they resolve the same with
  // or without an alias.
  if (alias_) statement.sql += QStringLiteral(" AS ") + quotedIdentifier(*alias_);
  if (query.filter()) {
    statement.sql += QStringLiteral(" WHERE ") + query.filter()->sql();
    // The filter's values go in before the limit because SQLite numbers plain ? marks from left to
    // right and WHERE precedes LIMIT. A filter on a = 7 with a limit of 5 binds 7, then 5.
    statement.args = query.filter()->args();
  }
  if (!query.ordering().empty()) {
    QStringList terms;
    for (const OrderingTerm& term : query.ordering()) {
      // Only names of this table's columns reach the statement text.
      if (info().column(term.column) == nullptr) {
        throw DataException(QStringLiteral("\"%1\" is no column of \"%2\"").arg(term.column, sqlName()));
      }
      terms << quotedIdentifier(term.column) + (term.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    }
    statement.sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
  }
  // This tests whether a limit was set, not its value: a limit of 0 is still sent and yields no
  // rows, while SQLite treats a negative one as no limit.
  if (query.rowLimit()) {
    statement.sql += QStringLiteral(" LIMIT ?");
    statement.args.emplace_back(*query.rowLimit());
  }
  statement.sql += QLatin1Char(';');
  return statement;
}

SqlStatement TableBase::deleteStatement(const std::optional<SqlFilter>& where) const {
  SqlStatement statement;
  statement.sql = QStringLiteral("DELETE FROM ") + quotedIdentifier(sqlName());
  // Without a filter the statement has no WHERE clause and empties the table.
  if (where) {
    statement.sql += QStringLiteral(" WHERE ") + where->sql();
    statement.args = where->args();
  }
  statement.sql += QLatin1Char(';');
  return statement;
}

SqlStatement TableBase::insertStatementFor(const QString& companionClass, const std::vector<CompanionSlot>& companionSlots,
                                           InsertMode mode) const {
  // Validation matters for insert-or-ignore in particular: SQLite's OR IGNORE also skips rows that
  // violate NOT NULL, so a missing value would otherwise look like an ordinary skipped duplicate.
  validateCompanion(info(), companionClass, companionSlots, true);
  QStringList columns;
  QStringList marks;
  SqlStatement statement;
  for (const CompanionSlot& slot : companionSlots) {
    // Columns, marks and args grow together, so the nth mark binds the nth column's value.
    if (!slot.present) continue;
    columns << quotedIdentifier(slot.column);
    marks << QStringLiteral("?");
    statement.args.push_back(slot.sqlValue);
  }
  const QString verb =
      mode == InsertMode::InsertOrIgnore ? QStringLiteral("INSERT OR IGNORE INTO ") : QStringLiteral("INSERT INTO ");
  // SQLite accepts no empty column list, so a companion with nothing present needs this form. It
  // returns before the conflict clause, which SQLite's grammar does not allow after DEFAULT
  // VALUES.
  if (columns.isEmpty()) {
    statement.sql = verb + quotedIdentifier(sqlName()) + QStringLiteral(" DEFAULT VALUES;");
    return statement;
  }
  statement.sql = verb + quotedIdentifier(sqlName()) + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
                  QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
  // In the update branch, excluded stands for the row that could not be inserted, so present
  // columns take their new values and absent ones keep the stored ones. With id and title present
  // and id as the key, the clause reads ON CONFLICT (id) DO UPDATE SET id = excluded.id, title =
  // excluded.title, names quoted. RETURNING rowid is needed because SQLite leaves the last insert
  // id unchanged when the row is updated; insertOnConflictUpdate reads the returned value first.
  if (mode == InsertMode::InsertOrUpdate) {
    QStringList keys;
    for (const QString& key : info().primaryKey) keys << quotedIdentifier(key);
    QStringList assignments;
    for (const QString& column : columns) assignments << column + QStringLiteral(" = excluded.") + column;
    statement.sql += QStringLiteral(" ON CONFLICT (") + keys.join(QStringLiteral(", ")) + QStringLiteral(") DO UPDATE SET ") +
                     assignments.join(QStringLiteral(", ")) + QStringLiteral(" RETURNING rowid");
  }
  statement.sql += QLatin1Char(';');
  return statement;
}

std::optional<SqlStatement> TableBase::updateStatementFor(const QString& companionClass,
                                                          const std::vector<CompanionSlot>& companionSlots,
                                                          const SqlFilter& where) const {
  validateCompanion(info(), companionClass, companionSlots, false);
  QStringList assignments;
  SqlStatement statement;
  for (const CompanionSlot& slot : companionSlots) {
    if (!slot.present) continue;
    assignments << quotedIdentifier(slot.column) + QStringLiteral(" = ?");
    statement.args.push_back(slot.sqlValue);
  }
  // SET needs at least one assignment, so there is no valid statement to build here.
  if (assignments.isEmpty()) return std::nullopt;
  statement.sql = QStringLiteral("UPDATE ") + quotedIdentifier(sqlName()) + QStringLiteral(" SET ") +
                  assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + where.sql() + QLatin1Char(';');
  // The filter's values follow the assigned ones because WHERE comes after SET: two present
  // columns and a one-value filter bind as set, set, where.
  statement.args.insert(statement.args.end(), where.args().begin(), where.args().end());
  return statement;
}
