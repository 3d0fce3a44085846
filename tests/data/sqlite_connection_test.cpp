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

}  // namespace
