// The statement cache and the thread check of one SQLite connection on a real file.

#include "data/data_exceptions.h"
#include "data/sqlite_connection.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class SqliteConnectionTest : public test_support::TempDirTest {};

// A full cache lets the statement unused for longest go: a statement that keeps running stays prepared
// however many one-off statements pass, and every statement still runs after its text was dropped.
TEST_F(SqliteConnectionTest, FullCacheDropsTheStatementUnusedForLongest) {
  SqliteConnection connection;
  connection.open(tempPath("cache.sqlite"));
  connection.run({"CREATE TABLE t (n INTEGER)", {}});
  const QString hot = QStringLiteral("INSERT INTO t (n) VALUES (?)");
  const auto oneOff = [](int i) { return QStringLiteral("SELECT %1").arg(i); };

  const int total = int(SqliteConnection::kStatementCacheLimit) * 2;
  for (int i = 0; i < total; ++i) {
    connection.run({hot, {i}});
    EXPECT_EQ(connection.run({oneOff(i), {}}).rows.at(0).at(0).integer(), i);
    ASSERT_LE(connection.preparedCount(), SqliteConnection::kStatementCacheLimit);
  }
  EXPECT_EQ(connection.preparedCount(), SqliteConnection::kStatementCacheLimit);
  EXPECT_TRUE(connection.holdsPrepared(hot));
  EXPECT_TRUE(connection.holdsPrepared(oneOff(total - 1)));
  EXPECT_FALSE(connection.holdsPrepared(oneOff(0)));
  EXPECT_FALSE(connection.holdsPrepared(oneOff(total - int(SqliteConnection::kStatementCacheLimit))));

  // A dropped text is prepared again and gives the same result.
  EXPECT_EQ(connection.run({oneOff(0), {}}).rows.at(0).at(0).integer(), 0);
  EXPECT_TRUE(connection.holdsPrepared(oneOff(0)));
  EXPECT_EQ(connection.run({"SELECT count(*), sum(n) FROM t", {}}).rows.at(0),
            (std::vector<SqlValue>{total, qint64(total) * (total - 1) / 2}));
}

// A connection bound to a thread (as the database worker binds its own) runs statements there and
// refuses, counted, every statement from another thread, also inside a unit; the refusal changes
// nothing. A connection never bound runs on any thread.
TEST_F(SqliteConnectionTest, ABoundConnectionRunsStatementsOnlyOnItsThread) {
  SqliteConnection connection;
  connection.open(tempPath("bound.sqlite"));
  connection.run({"CREATE TABLE t (n INTEGER)", {}});
  const qint64 onThreadBefore = SqliteConnection::statementsOnBoundThread();
  const qint64 refusedBefore = SqliteConnection::statementsRefusedOffThread();

  std::thread worker([&] {
    connection.bindToCurrentThread();
    connection.run({"INSERT INTO t (n) VALUES (1)", {}});
  });
  worker.join();
  EXPECT_EQ(SqliteConnection::statementsOnBoundThread() - onThreadBefore, 1);

  EXPECT_THROW(connection.run({"SELECT count(*) FROM t", {}}), SqlException);
  EXPECT_THROW(connection.runBatch({{"INSERT INTO t (n) VALUES (2)", {}}}), SqlException);
  EXPECT_EQ(SqliteConnection::statementsRefusedOffThread() - refusedBefore, 2);

  qint64 count = -1;
  std::thread owner([&] {
    connection.bindToCurrentThread();
    count = connection.run({"SELECT count(*) FROM t", {}}).rows.at(0).at(0).integer();
  });
  owner.join();
  EXPECT_EQ(count, 1);

  SqliteConnection unbound;
  unbound.open(tempPath("bound.sqlite"));
  std::thread elsewhere([&] { unbound.run({"SELECT 1", {}}); });
  elsewhere.join();
  EXPECT_EQ(unbound.run({"SELECT count(*) FROM t", {}}).rows.at(0).at(0).integer(), 1);
}

// A query's rows are handed out one by one, each with the result's column names and its own values, the
// same as the whole result; a reader that throws ends the query with its error, and the statement runs
// again from its start. Off the connection's thread the query is refused like any statement.
TEST_F(SqliteConnectionTest, RowsAreHandedOutOneByOneAndAReaderThatThrowsEndsTheQuery) {
  SqliteConnection connection;
  connection.open(tempPath("rows.sqlite"));
  connection.run({"CREATE TABLE t (n INTEGER, label TEXT, share REAL, data BLOB)", {}});
  connection.runBatch({{"INSERT INTO t VALUES (1, 'one', 0.5, x'00ff')", {}},
                       {"INSERT INTO t VALUES (2, NULL, 1.5, NULL)", {}},
                       {"INSERT INTO t VALUES (3, '三', -2.0, x'')", {}}});
  const SqlStatement query{"SELECT * FROM t WHERE n >= ? ORDER BY n", {1}};
  const SqlResult whole = connection.run(query);

  std::vector<std::vector<SqlValue>> handed;
  const auto collect = [&](const SqlRow& row) {
    std::vector<SqlValue> values;
    for (const char* column : {"n", "label", "share", "data"}) values.push_back(*row.find(QString::fromLatin1(column)));
    EXPECT_EQ(row.find(u"missing"), nullptr);
    handed.push_back(std::move(values));
  };
  connection.forEachRow(query, collect);
  EXPECT_EQ(handed, whole.rows);

  int seen = 0;
  const auto failOnSecond = [&](const SqlRow&) {
    if (++seen == 2) throw RowReadException(QStringLiteral("second row"));
  };
  EXPECT_THROW(connection.forEachRow(query, failOnSecond), RowReadException);
  EXPECT_EQ(seen, 2);
  handed.clear();
  connection.forEachRow(query, collect);
  EXPECT_EQ(handed, whole.rows);

  const qint64 refusedBefore = SqliteConnection::statementsRefusedOffThread();
  std::thread owner([&] { connection.bindToCurrentThread(); });
  owner.join();
  EXPECT_THROW(connection.forEachRow(query, collect), SqlException);
  EXPECT_EQ(SqliteConnection::statementsRefusedOffThread() - refusedBefore, 1);
}

}  // namespace
