// docs/rx.md lists every provider the code declares, with the header that declares it.

#include "support/qt_printers.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// A file that cannot be opened reads as an empty string, just like an empty file. The search for a
// header beside a .cpp relies on this: with no such header nothing matches, and the .cpp itself
// stays listed.
QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// provider name -> header (relative to app/), from the `rx::...Provider...("name", ...)` definitions: a
// definition in x.cpp counts for x.h when that header declares the variable `extern`.
QMap<QString, QString> declaredProviders(const QString& appDir, QStringList& misnamed) {
  // `auto name = rx::X<...>::family<...>("name", ...)`, `rx::X<...> name("name", ...)` or
  // `rx::Family<rx::X<...>, A> name("name", ...)`.
  static const QRegularExpression declaration(QStringLiteral(
      R"re((?:auto\s+(\w+)\s*=\s*)?rx::(?:Provider|FutureProvider|StateProvider|StateNotifierProvider)\b([^;(]*)\(\s*"(\w+)")re"));
  // Without `auto`, the variable is the last word before the opening parenthesis: `<D>, qint64>
  // dProvider` gives dProvider. An `extern` declaration is not taken for a definition, because the
  // declaration pattern cannot cross the `;` that ends it.
  static const QRegularExpression lastWord(QStringLiteral(R"((\w+)\s*$)"));
  QMap<QString, QString> found;
  QDirIterator it(appDir, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString text = readText(path);
    for (const QRegularExpressionMatch& match : declaration.globalMatch(text)) {
      // The `auto` form needs its own capture: there the text before the parenthesis ends in
      // `::family<qint64>`, which has no word at its end for lastWord to find.
      const QString variable =
          match.hasCaptured(1) ? match.captured(1) : lastWord.match(match.captured(2)).captured(1);
      const QString name = match.captured(3);
      // The map is keyed by the quoted name, so a differing variable name would otherwise go
      // unnoticed; it is handed back to the caller as "variable / name".
      if (variable != name) misnamed << variable + QStringLiteral(" / ") + name;
      QString where = path;
      if (where.endsWith(QStringLiteral(".cpp"))) {
        // Only the header of the same base name in the same folder is looked at: x/q.cpp leads to
        // x/q.h.
        const QString header = where.chopped(4) + QStringLiteral(".h");
        const QRegularExpression declared(QStringLiteral(R"(extern const [^;]*\b%1;)").arg(variable));
        if (declared.match(readText(header)).hasMatch()) where = header;
      }
      // A name found twice keeps only the path inserted last.
      found.insert(name, QDir(appDir).relativeFilePath(where));
    }
  }
  return found;
}

// provider name -> header, from the rows of the table under "## Providers" in docs/rx.md.
QMap<QString, QString> documentedProviders(const QString& markdown) {
  QMap<QString, QString> found;
  const qsizetype start = markdown.indexOf(QStringLiteral("\n## Providers\n"));
  if (start < 0) return found;
  // The search starts one past the newline before the heading, so it cannot find this section's
  // own heading again; with no later heading, the section runs to the end of the text.
  const qsizetype end = markdown.indexOf(QStringLiteral("\n## "), start + 1);
  const QString section = markdown.mid(start, end < 0 ? -1 : end - start);
  // The last cell must hold a single back-quoted text and nothing else, which leaves out the
  // table's header and its separator row.
  static const QRegularExpression row(QStringLiteral(R"(^\|(.*)\|\s*`([^`]+)`\s*\|\s*$)"),
                                      QRegularExpression::MultilineOption);
  static const QRegularExpression name(QStringLiteral(R"(`(\w+Provider)`)"));
  for (const QRegularExpressionMatch& line : row.globalMatch(section)) {
    // One row may name several providers, and each gets the row's header. Back-quoted words that
    // do not end in "Provider" are passed over.
    for (const QRegularExpressionMatch& provider : name.globalMatch(line.captured(1))) {
      found.insert(provider.captured(1), line.captured(2));
    }
  }
  return found;
}

TEST(ProviderTable, DocsListEveryDeclaredProviderWithItsHeader) {
  QStringList misnamed;
  const QMap<QString, QString> declared =
      declaredProviders(test_support::sourceDir() + QStringLiteral("/app"), misnamed);
  const QMap<QString, QString> documented =
      documentedProviders(readText(test_support::sourceDir() + QStringLiteral("/docs/rx.md")));
  // Two empty maps would compare equal, so the test stops here if the scan found next to nothing.
  ASSERT_GE(declared.size(), 10) << "the declarations were not found";
  // Comparing whole maps catches a missing row, a row for a provider that is gone, and a wrong
  // header alike.
  EXPECT_EQ(documented, declared);
  EXPECT_TRUE(misnamed.isEmpty()) << "a provider's name differs from its variable: "
                                  << misnamed.join(", ").toStdString();
}

// The readers themselves, on small texts: a family, a nested template argument, a definition in a .cpp,
// a row of two.
TEST(ProviderTable, ReadersFindFamiliesNestedTemplatesAndRowsOfSeveral) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  const QString dir = temp.path();
  QDir().mkpath(dir + QStringLiteral("/x"));
  // A failed ASSERT_TRUE in here returns from the lambda only; the test is marked failed but
  // carries on.
  const auto writeFile = [&dir](const char* name, const char* text) {
    QFile out(dir + QStringLiteral("/x/") + QString::fromLatin1(name));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
  };
  writeFile("p.h", R"(
inline const rx::Provider<std::shared_ptr<A>> aProvider(
    "aProvider", [](rx::Ref&) { return f(g(1)); });
inline const auto bProvider = rx::FutureProvider<B>::family<qint64>(
    "bProvider", [](rx::Ref&, qint64) -> QCoro::Task<B> { co_return B(); });
inline const rx::StateProvider<std::optional<QString>> cProvider("wrongProvider", [](rx::Ref&) { return 1; });
)");
  // Defined in a .cpp: listed with the header that declares it, else with the .cpp itself.
  writeFile("q.h", "extern const rx::Family<rx::FutureProvider<D>, qint64> dProvider;\n");
  writeFile("q.cpp", R"(
const rx::Family<rx::FutureProvider<D>, qint64> dProvider(
    "dProvider", [](rx::Ref&, qint64) -> QCoro::Task<D> { co_return D(); });
const rx::Provider<int> ePrivateProvider("ePrivateProvider", [](rx::Ref&) { return 2; });
)");
  QStringList misnamed;
  const QMap<QString, QString> declared = declaredProviders(dir, misnamed);
  EXPECT_EQ(declared, (QMap<QString, QString>{{"aProvider", "x/p.h"},
                                              {"bProvider", "x/p.h"},
                                              {"wrongProvider", "x/p.h"},
                                              {"dProvider", "x/q.h"},
                                              {"ePrivateProvider", "x/q.cpp"}}));
  EXPECT_EQ(misnamed, QStringList{"cProvider / wrongProvider"});

  // The `x` in the first row is not a provider name, and dProvider stands under the next heading,
  // so neither may appear in the result.
  const QString markdown = QStringLiteral(
      "# T\n## Providers\n| provider | where |\n|---|---|\n| `aProvider`, `bProvider` (+ `x`) | `x/p.h` |\n"
      "| `cProvider` | `y.h` |\n## Next\n| `dProvider` | `z.h` |\n");
  EXPECT_EQ(documentedProviders(markdown),
            (QMap<QString, QString>{{"aProvider", "x/p.h"}, {"bProvider", "x/p.h"}, {"cProvider", "y.h"}}));
}

}  // namespace
