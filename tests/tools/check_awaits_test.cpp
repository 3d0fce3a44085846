// The awaited-expression checker (tools/check_awaits.py): the source tree passes, and a co_await whose
// operand builds a lambda or calls a member of a temporary, planted in a small tree of its own, fails
// with the file and the line of the co_await named; the forms that hold no such temporary pass.

#include "support/qt_printers.h"
#include "support/source_check.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace {

TEST(AwaitCheck, TheSourceTreePasses) {
  const test_support::SourceCheckRun run =
      test_support::runSourceCheck(QStringLiteral("check_awaits.py"), test_support::sourceDir());
  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

struct PlantCase {
  const char* name;
  const char* body;  // the coroutine's body; its first line is line 3 of the file
  int line;          // the line of the co_await reported, 0 when the body passes
  const char* kind;  // "lambda" or "temporary" when reported
};

std::ostream& operator<<(std::ostream& out, const PlantCase& c) { return out << c.name; }

class AwaitCheckPlanted : public test_support::TempDirTest, public ::testing::WithParamInterface<PlantCase> {};

TEST_P(AwaitCheckPlanted, FindsTemporariesInTheAwaitedExpression) {
  const PlantCase& c = GetParam();
  ASSERT_TRUE(test_support::plantFile(
      tempPath(QStringLiteral("app/services/x.cpp")),
      QByteArray("#include \"services/x.h\"\nQCoro::Task<void> X::run() {\n") + c.body + "\n}\n"));

  const test_support::SourceCheckRun run = test_support::runSourceCheck(QStringLiteral("check_awaits.py"), tempPath());
  if (c.line == 0) {
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    return;
  }
  EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
  const QString where = QStringLiteral("app/services/x.cpp:%1: ").arg(c.line);
  EXPECT_TRUE(run.output.contains(where)) << run.output.toStdString();
  const QString kind = QString::fromLatin1(c.kind) == QStringLiteral("lambda")
                           ? QStringLiteral("a lambda is built")
                           : QStringLiteral("a member call on a temporary");
  EXPECT_TRUE(run.output.contains(kind)) << run.output.toStdString();
  EXPECT_EQ(run.output.count(QStringLiteral("app/services/x.cpp:")), 1) << run.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Reported, AwaitCheckPlanted,
    ::testing::Values(
        // a call on a smart pointer a call returned, also where the co_await is not the statement's start
        PlantCase{"smartPointerFromACall", "  const int n = co_await container.read(provider)->load(1);", 3,
                  "temporary"},
        PlantCase{"coReturnOfAWatchedRepository", "  co_return co_await ref.watch(repositoryProvider)->loadDetail(id);",
                  3, "temporary"},
        PlantCase{"insideACondition", "  if (co_await rx::read(c, p)->ready()) co_return;", 3, "temporary"},
        // across lines: the co_await's line is named
        PlantCase{"acrossLines",
                  "  int a = 0;\n  const auto r =\n      co_await holder.get(a,\n                          b)->run();",
                  5, "temporary"},
        // a member call on an object a call with arguments or a construction made
        PlantCase{"qCoroWrapper", "  const QDBusMessage reply = co_await qCoro(pending).waitForFinished();", 3,
                  "temporary"},
        PlantCase{"bracedAwaiter", "  co_await Awaiter{state}.wait();", 3, "temporary"},
        PlantCase{"constructedSleeper", "  co_await Sleeper().sleep(5);", 3, "temporary"},
        PlantCase{"elementOfATemporary", "  co_await make(1)[0].run();", 3, "temporary"},
        PlantCase{"callOnAFoundRow", "  co_await db.users().find(id).run();", 3, "temporary"},
        // a lambda, as an argument at any depth or as the coroutine itself
        PlantCase{"lambdaForBackgroundRun", "  co_await background::run([s = std::move(s)] { return s.size(); });", 3,
                  "lambda"},
        PlantCase{"mutableLambdaForConcurrentRun",
                  "  co_await QtConcurrent::run([path]() mutable -> QString { return path; });", 3, "lambda"},
        PlantCase{"lambdaInAFunctionArgument",
                  "  co_await database.transaction(std::function<T>([&](AppDatabase& tx) { return f(tx); }));", 3,
                  "lambda"},
        PlantCase{"lambdaCalledInPlace", "  co_await [x]() -> QCoro::Task<void> { co_await f(x); }();", 3, "lambda"},
        PlantCase{"lambdaAfterASubscript", "  co_await run(items[0], [] { return 1; });", 3, "lambda"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Passing, AwaitCheckPlanted,
    ::testing::Values(
        // the object or the task named first
        PlantCase{"objectNamedFirst",
                  "  const auto store = container.read(provider);\n  const int n = co_await store->load(1);", 0, ""},
        PlantCase{"closureAndFutureNamedFirst",
                  "  auto job = [s] { return s.size(); };\n  auto future = QtConcurrent::run(std::move(job));\n"
                  "  co_await std::move(future);",
                  0, ""},
        PlantCase{"wrapperNamedFirst", "  auto waiter = qCoro(pending);\n  co_await waiter.waitForFinished();", 0, ""},
        // an accessor without arguments, a subscript, a signal, a plain call with arguments
        PlantCase{"accessorsWithoutArguments",
                  "  co_await database.users().insert(row);\n  co_await this->executor().execute(std::move(s));", 0,
                  ""},
        PlantCase{"subscriptSignalAndPlainCall",
                  "  co_await items[i]->run();\n  co_await qCoro(this, &X::done);\n  co_await write(id, "
                  "QStringLiteral(\"txt\"), textOf(rows));",
                  0, ""},
        // a chain on the awaited result, a lambda beside the operand or holding the co_await
        PlantCase{"chainOutsideTheOperand",
                  "  const qsizetype n = (co_await load(x)).size();\n  co_await f(x) + g(y)->h();", 0, ""},
        PlantCase{"lambdaHoldingTheAwait",
                  "  auto body = [&](AppDatabase& tx) -> QCoro::Task<void> { co_await tx.users().insert(r); };", 0, ""},
        PlantCase{"lambdaBesideTheOperand",
                  "  if (co_await check(x) && std::any_of(v.begin(), v.end(), [](int i) { return i > 0; })) co_return;",
                  0, ""},
        // the form in comments, strings, raw strings, character literals and preprocessor lines
        PlantCase{"commentsStringsAndPreprocessor",
                  "  // co_await container.read(provider)->load();\n  /* co_await [x] { }(); */\n"
                  "  const char* s = \"co_await a.b(c)->d()\";\n  const char* r = R\"x(co_await f(1).g())x\";\n"
                  "#define AWAIT co_await f(1).g()\n  co_await send('[', 1'000);",
                  0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
