// The statement cache of one SQLite connection on a real file.

#include "data/sqlite_connection.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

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

}  // namespace
