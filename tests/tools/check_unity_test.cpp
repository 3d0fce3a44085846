// The unity checker (tools/check_unity.py): the source tree passes, and two small files of a unity-built
// target, planted in a tree of their own, fail with the files and lines named when one of them puts a
// using-directive at namespace scope or both give a file-local function (anonymous namespace or
// `static`) one name; also a using-declaration that meets another file's function of its name, a
// file-local function that meets a function of its namespace declared or defined in another file or in a
// header a file includes (beside it, on an include folder of the target, or generated in the build
// tree), also one in an inline namespace, and an alias that another scope gives another meaning. What
// stays inside a file passes: directives inside a function, literal namespaces, members, overloads within
// one file, printers for the file's own types, and files that the target compiles on their own or leaves
// out.

#include "support/qt_printers.h"
#include "support/source_check.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace {

TEST(UnityCheck, TheSourceTreePasses) {
  const test_support::SourceCheckRun run =
      test_support::runSourceCheck(QStringLiteral("check_unity.py"), test_support::sourceDir());
  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

struct UnityPlant {
  const char* name;
  const char* first;       // lib/a.cpp; its text starts on line 1
  const char* second;      // lib/b.cpp
  const char* says;        // what the report holds, "" when the tree passes
  const char* cmake = "";  // more of lib/CMakeLists.txt, after `tallowin_unity(lib)`
  const char* header = "";  // a header outside the target, when not empty, at `headerAt`
  const char* headerAt = "shared/api.h";
  // The compile database of a build tree build/ (with its CMakeCache.txt), when not empty; "@ROOT@"
  // stands for the planted tree.
  const char* build = "";
};

void PrintTo(const UnityPlant& c, std::ostream* out) { *out << c.name; }

class UnityCheckPlanted : public test_support::TempDirTest, public ::testing::WithParamInterface<UnityPlant> {};

TEST_P(UnityCheckPlanted, NothingReachesTheNextFileOfAUnit) {
  const UnityPlant& c = GetParam();
  ASSERT_TRUE(test_support::plantFile(tempPath(QStringLiteral("lib/CMakeLists.txt")),
                                      QByteArray("add_library(lib a.cpp b.cpp)\ntallowin_unity(lib)\n") + c.cmake));
  ASSERT_TRUE(test_support::plantFile(tempPath(QStringLiteral("lib/a.cpp")), c.first));
  ASSERT_TRUE(test_support::plantFile(tempPath(QStringLiteral("lib/b.cpp")), c.second));
  if (*c.header != '\0') {
    ASSERT_TRUE(test_support::plantFile(tempPath(QString::fromUtf8(c.headerAt)), c.header));
  }
  if (*c.build != '\0') {
    ASSERT_TRUE(test_support::plantFile(tempPath(QStringLiteral("build/CMakeCache.txt")), ""));
    ASSERT_TRUE(test_support::plantFile(tempPath(QStringLiteral("build/compile_commands.json")),
                                        QByteArray(c.build).replace("@ROOT@", tempPath().toUtf8())));
  }

  const test_support::SourceCheckRun run = test_support::runSourceCheck(QStringLiteral("check_unity.py"), tempPath());
  if (*c.says == '\0') {
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
  } else {
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QString::fromUtf8(c.says))) << run.output.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnityCheckPlanted,
    ::testing::Values(
        // a using-directive at namespace scope: global, inside a named or the anonymous namespace
        UnityPlant{"DirectiveAtFileScope", "#include <x.h>\n\nusing namespace wire;\n", "",
                   "lib/a.cpp:3: 'using namespace wire;' at namespace scope"},
        UnityPlant{"DirectiveInNamespace", "namespace app {\nusing namespace wire::v2;\n}\n", "",
                   "lib/a.cpp:2: 'using namespace wire::v2;'"},
        UnityPlant{"DirectiveInAnonymousNamespace", "namespace {\nint f() { return 1; }\nusing namespace std;\n}\n", "",
                   "lib/a.cpp:3: 'using namespace std;'"},
        // one inside a function, a literal namespace, and the words in a comment or a string pass
        UnityPlant{"DirectiveInFunction", "void f() {\n  using namespace wire;\n  send();\n}\n", "", ""},
        UnityPlant{"LiteralNamespaces",
                   "using namespace std::chrono_literals;\nusing namespace std::literals;\n"
                   "using namespace Qt::StringLiterals;\n",
                   "", ""},
        UnityPlant{"DirectiveInCommentOrString", "// using namespace wire;\nconst char* s = \"using namespace x;\";\n",
                   "", ""},
        // two files' file-local functions of one name, whatever their parameters or scope
        UnityPlant{"AnonymousHelpers", "namespace {\nQString textOf(const Json& v) { return {}; }\n}\n",
                   "namespace {\n\nQString textOf(const Json* v, const char* key) {\n  return {};\n}\n}\n",
                   "file-local function 'textOf' in 2 files (lib/a.cpp:2, lib/b.cpp:3)"},
        UnityPlant{"StaticHelpers", "static int twice(int n) { return 2 * n; }\n",
                   "namespace app {\nstatic double twice(double n) { return 2 * n; }\n}\n",
                   "file-local function 'twice' in 2 files (lib/a.cpp:1, lib/b.cpp:2)"},
        UnityPlant{"TemplateHelperInNestedAnonymousNamespace",
                   "namespace app {\nnamespace {\ntemplate <typename F>\nbool resolve(F& f) { return true; }\n}\n}\n",
                   "namespace {\nbool resolve(QString host) { return false; }\n}\n",
                   "file-local function 'resolve' in 2 files (lib/a.cpp:3, lib/b.cpp:2)"},
        UnityPlant{"HelperAfterATestMacro", "namespace {\nTEST(A, B) { f(); }\nint seed(int n) { return n; }\n}\n",
                   "namespace {\nvoid seed() {}\n}\n",
                   "file-local function 'seed' in 2 files (lib/a.cpp:3, lib/b.cpp:2)"},
        UnityPlant{"HelperAfterAMacroWithoutSemicolon",
                   "Q_LOGGING_CATEGORY(lcA, \"a\")\nnamespace {\nint seed(int n) { return n; }\n}\n",
                   "extern \"C\" {\nstatic void seed() {}\n}\n",
                   "file-local function 'seed' in 2 files (lib/a.cpp:3, lib/b.cpp:2)"},
        UnityPlant{"HelpersWithDefaultArguments",
                   "namespace {\nQDateTime at(int day, int hour = 12) { return {}; }\n}\n",
                   "namespace {\nQDateTime at(int minutes) { return {}; }\n}\n",
                   "file-local function 'at' in 2 files (lib/a.cpp:2, lib/b.cpp:2)"},
        // members, out-of-class definitions, external functions and overloads in one file pass
        UnityPlant{"MembersAndOverloadsInOneFile",
                   "struct A {\n  static int make(int n) { return n; }\n};\nint A::size() const { return 1; }\n"
                   "namespace {\nint pick(int n) { return n; }\nint pick(double d) { return 0; }\n}\n"
                   "int pick(QString s) { return 3; }\n",
                   "struct B {\n  static B make();\n  int pick(QString s);\n};\nint B::size() const { return 2; }\n"
                   "int B::pick(QString s) { return 3; }\nint choose(QString s) { return 3; }\n",
                   ""},
        // a file-local function and a function of its namespace in another file, defined or declared there
        // (also with a default argument) or in a header a file includes
        UnityPlant{"HelperMeetsAFunctionOfAnotherFile", "namespace {\nint pick(int n) { return n; }\n}\n",
                   "int pick(QString s) { return 3; }\n",
                   "file-local function 'pick' meets a function of the global namespace of that name in another "
                   "file (lib/a.cpp:2 (file-local), lib/b.cpp:1)"},
        UnityPlant{"StaticHelperMeetsADeclaration", "static QString quizNote(int written) { return {}; }\n",
                   "#include <QString>\n\nQCoro::Task<QString> quizNote(QString course,\n"
                   "                              int count = 3);\n",
                   "file-local function 'quizNote' meets a function of the global namespace of that name in "
                   "another file (lib/a.cpp:1 (file-local), lib/b.cpp:3)"},
        UnityPlant{"HelperMeetsAFunctionOfAnIncludedHeader",
                   "namespace {\ntemplate <typename T>\nT pick(T n) { return n; }\n}\n",
                   "#include \"shared/api.h\"\n\nint use() { return pick(QString()); }\n",
                   "file-local function 'pick' meets a function of the global namespace of that name in another "
                   "file (lib/a.cpp:2 (file-local), shared/api.h:2)",
                   "", "#pragma once\n[[nodiscard]] int pick(QString s);\n"},
        // the same through an include folder of the target: found by the path's end without a build,
        // through the folders of the target's compile commands (generated headers too) with one
        UnityPlant{"HelperMeetsAFunctionOfAHeaderOnAnIncludeFolder", "namespace {\nint pick(int n) { return n; }\n}\n",
                   "#include \"wire/api.h\"\n\nint use() { return pick(3); }\n",
                   "file-local function 'pick' meets a function of the global namespace of that name in another "
                   "file (lib/a.cpp:2 (file-local), common/wire/api.h:2)",
                   "", "#pragma once\nint pick(long n);\n", "common/wire/api.h"},
        UnityPlant{"HelperMeetsAFunctionOfAGeneratedHeader", "namespace {\nint pick(int n) { return n; }\n}\n",
                   "#include \"wire/api.h\"\n\nint use() { return pick(3); }\n",
                   "file-local function 'pick' meets a function of the global namespace of that name in another "
                   "file (lib/a.cpp:2 (file-local), build/generated/wire/api.h:2)",
                   "", "#pragma once\nint pick(long n);\n", "build/generated/wire/api.h",
                   "[{\"directory\": \"@ROOT@/build\", \"command\": \"/usr/bin/c++ -I@ROOT@/lib -iquote generated "
                   "-o lib/CMakeFiles/lib.dir/Unity/unity_0_cxx.cxx.o -c "
                   "@ROOT@/build/lib/CMakeFiles/lib.dir/Unity/unity_0_cxx.cxx\", "
                   "\"file\": \"@ROOT@/build/lib/CMakeFiles/lib.dir/Unity/unity_0_cxx.cxx\"}]"},
        // a function of an inline namespace is one of the enclosing namespace for every lookup there
        UnityPlant{"HelperMeetsAFunctionOfAnInlineNamespace", "namespace {\nint pick(int n) { return n; }\n}\n",
                   "inline namespace v2 {\nint pick(long n) { return 2; }\n}\nint use() { return pick(3); }\n",
                   "file-local function 'pick' meets a function of the global namespace of that name in another "
                   "file (lib/a.cpp:2 (file-local), lib/b.cpp:2)"},
        UnityPlant{"HelperMeetsAFunctionOfANestedInlineNamespace",
                   "namespace app {\nnamespace {\nint pick(int n) { return n; }\n}\n}\n",
                   "namespace app::inline v2 {\nint pick(QString s);\n}\n",
                   "file-local function 'pick' meets a function of namespace app of that name in another file "
                   "(lib/a.cpp:3 (file-local), lib/b.cpp:2)"},
        UnityPlant{"HelperMeetsAFunctionOfItsNamedNamespace",
                   "namespace app {\nnamespace {\nint pick(int n) { return n; }\n}\n}\n",
                   "namespace app {\nint pick(QString s);\n}\n",
                   "file-local function 'pick' meets a function of namespace app of that name in another file "
                   "(lib/a.cpp:3 (file-local), lib/b.cpp:2)"},
        // a function of another namespace, or a pointer to a function (which would not compile beside it),
        // passes
        UnityPlant{"HelperAndOtherNamesOfItsName", "namespace {\nint pick(int n) { return n; }\n}\n",
                   "namespace app {\nint pick(QString s);\n}\nvoid (*pick)(QString);\n",
                   ""},
        // a printer or an operator that takes the file's own type may repeat; for another type it may not
        UnityPlant{"PrintersForOwnTypes",
                   "namespace {\nstruct ACase { int n; };\nvoid PrintTo(const ACase& c, std::ostream* out) {}\n"
                   "std::ostream& operator<<(std::ostream& out, const ACase& c) { return out; }\n}\n",
                   "namespace {\nstruct BCase { int n; };\nvoid PrintTo(const BCase& c, std::ostream* out) {}\n"
                   "std::ostream& operator<<(std::ostream& out, const BCase& c) { return out; }\n}\n",
                   ""},
        UnityPlant{"PrinterForAnotherType", "namespace {\nvoid PrintTo(const QString& s, std::ostream* out) {}\n}\n",
                   "namespace {\nstruct BCase {};\nvoid PrintTo(const QByteArray& s, std::ostream* out) {}\n}\n",
                   "file-local function 'PrintTo' in 2 files (lib/a.cpp:2, lib/b.cpp:3)"},
        // using-declarations: against another file's helper, or naming two different functions
        UnityPlant{"UsingDeclarationMeetsHelper", "using text::trim;\n",
                   "namespace {\nQString trim(QString s) { return s; }\n}\n",
                   "'trim' declared at namespace scope as different functions (lib/a.cpp:1 (using text::trim), "
                   "lib/b.cpp:2 (file-local function))"},
        UnityPlant{
            "UsingDeclarationsOfTwoFunctions", "using stt::encodeFrame;\n", "using speaker::encodeFrame;\n",
            "'encodeFrame' declared at namespace scope as different functions (lib/a.cpp:1 (using stt::encodeFrame), "
            "lib/b.cpp:1 (using speaker::encodeFrame))"},
        UnityPlant{"SameUsingDeclarationTwice", "using std::chrono::milliseconds;\n",
                   "namespace {\nusing std :: chrono :: milliseconds;\n}\n", ""},
        // an alias of one name for two things: in two scopes the nearer hides the other
        UnityPlant{"AliasesInTwoScopes", "namespace {\nusing State = Gateway::State;\n}\n",
                   "namespace app {\nnamespace {\nusing State = Model::State;\n}\n}\n",
                   "alias 'State' stands for different things in different scopes (lib/a.cpp:2 ((anonymous): = "
                   "Gateway::State), lib/b.cpp:3 (app::(anonymous): = Model::State))"},
        UnityPlant{"NamespaceAliasesInTwoScopes", "namespace protocol = stt;\n",
                   "namespace {\nnamespace protocol = speaker;\n}\n", "alias 'protocol' stands for different things"},
        UnityPlant{"AliasesInOneScope", "namespace {\nusing State = Gateway::State;\nusing Json = nlohmann::json;\n}\n",
                   "namespace {\nusing State = Model::State;\n}\nnamespace app {\nusing Json = nlohmann::json;\n}\n",
                   ""},
        // a file that the target compiles on its own, or leaves out, shares no unit
        UnityPlant{"FileCompiledAlone", "namespace {\nint twice(int n) { return n; }\n}\nusing namespace wire;\n",
                   "namespace {\ndouble twice(double n) { return n; }\n}\n", "",
                   "set_source_files_properties(\n  a.cpp\n  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)\n"},
        UnityPlant{"FileFilteredOut", "using namespace wire;\n", "", "",
                   "list(FILTER SOURCES EXCLUDE REGEX \"/lib/a\\\\.cpp$\")\n"}));

class UnityCheckTree : public test_support::TempDirTest {};

// A target that is no unity build is not read.
TEST_F(UnityCheckTree, ATargetBuiltFileByFilePasses) {
  ASSERT_TRUE(test_support::plantFile(tempPath(QStringLiteral("worker/CMakeLists.txt")),
                                      "add_executable(worker a.cpp)\n# tallowin_unity(worker)\n"));
  ASSERT_TRUE(test_support::plantFile(tempPath(QStringLiteral("worker/a.cpp")), "using namespace wire;\n"));
  const test_support::SourceCheckRun run = test_support::runSourceCheck(QStringLiteral("check_unity.py"), tempPath());
  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

}  // namespace
