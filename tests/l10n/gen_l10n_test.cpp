// Runs the message-table generator (tools/gen_l10n.py) on small fixtures. The files in tests/l10n/fixtures
// form a complete set of eleven tables; each broken case replaces or removes files of that set and must
// fail with its own error alone and write nothing (a missing key or file included). The complete set must
// generate without a word on stderr, and a second run must leave unchanged files alone.

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using test_support::sourceDir;
using test_support::TempDirTest;

namespace {

QString fixtureDir() { return sourceDir() + QStringLiteral("/tests/l10n/fixtures"); }

struct GeneratorRun {
  int exitCode = -1;
  QString errors;  // the generator's stderr
};

GeneratorRun runGenerator(const QString& inputDir, const QString& outputDir) {
  QProcess process;
  process.start(QStringLiteral("python3"), {sourceDir() + QStringLiteral("/tools/gen_l10n.py"),
                                            QStringLiteral("--input-dir"), inputDir, QStringLiteral("--output-dir"),
                                            outputDir});
  if (!process.waitForFinished(30000)) return {};
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardError())};
}

// Copies the complete set of tables and the case's own files (which replace files of the set) into
// `target`; `removed` names a file of the set to leave out.
void stageFixture(const QString& caseName, const QString& target, const QString& removed = {}) {
  QDir().mkpath(target);
  const QDir base(fixtureDir());
  for (const QString& name : base.entryList({QStringLiteral("*.json")}, QDir::Files)) {
    if (name != removed) QFile::copy(base.filePath(name), target + QLatin1Char('/') + name);
  }
  if (caseName.isEmpty()) return;
  const QDir caseDir(fixtureDir() + QLatin1Char('/') + caseName);
  for (const QString& name : caseDir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
    QFile::remove(target + QLatin1Char('/') + name);
    QFile::copy(caseDir.filePath(name), target + QLatin1Char('/') + name);
  }
}

QString readGenerated(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct BrokenCase {
  const char* fixture;  // folder of replacement files (may not exist)
  const char* error;    // the one error line the generator must print (its end, after the file's folder)
  const char* removed = "";
};

std::ostream& operator<<(std::ostream& out, const BrokenCase& c) { return out << c.fixture << c.removed; }

class GenL10nBrokenFixture : public TempDirTest, public ::testing::WithParamInterface<BrokenCase> {};

}  // namespace

TEST_P(GenL10nBrokenFixture, FailsWithItsErrorAndWritesNothing) {
  const BrokenCase& c = GetParam();
  stageFixture(QString::fromLatin1(c.fixture), tempPath(QStringLiteral("in")), QString::fromLatin1(c.removed));
  const GeneratorRun run = runGenerator(tempPath(QStringLiteral("in")), tempPath(QStringLiteral("out")));
  EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
  // Exactly the case's own fault: no follow-on errors, no other file blamed.
  const QStringList lines = run.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 1) << run.errors.toStdString();
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("l10n: ") + tempPath(QStringLiteral("in")) + QLatin1Char('/')))
      << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith(QString::fromUtf8(c.error))) << lines[0].toStdString();
  EXPECT_FALSE(QFileInfo::exists(tempPath(QStringLiteral("out"))));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, GenL10nBrokenFixture,
    ::testing::Values(
        // A table that lacks a text fails like every other fault; only zh_Hant may leave keys to zh.
        BrokenCase{"missing_key", "de.json: exportFailed: error: the key is missing; every language file holds every key of en.json"},
        BrokenCase{"", "ar.json: error: the language file is missing", "ar.json"},
        BrokenCase{"", "zh.json: error: the language file is missing", "zh.json"},
        BrokenCase{"unknown_key", "de.json: error: unknown key \"cancelButton\""},
        BrokenCase{"unknown_key_metadata", "fr.json: error: unknown key \"noSuchKey\" (in \"@noSuchKey\")"},
        BrokenCase{"placeholder_set",
                   "de.json: exportFailed: error: placeholders [{fehler}] differ from the English set [{error}]"},
        BrokenCase{"placeholder_count",
                   "de.json: exportFailed: error: placeholders [{error}, {error}] differ in count from English [{error}]"},
        BrokenCase{"placeholder_order",
                   "de.json: pair: error: placeholders [{total}, {first}] differ in order from English [{first}, {total}]"},
        BrokenCase{"line_breaks", "ja.json: twoLines: error: 0 line breaks where English has 1"},
        BrokenCase{"traditional_equals_simplified",
                   "zh_Hant.json: cancel: error: the Traditional Chinese text equals the Simplified one; leave the key out"},
        BrokenCase{"malformed_json",
                   "es.json:1: error: not valid JSON: Expecting property name enclosed in double quotes"},
        // A faulty source table is reported alone: the complete language files are not blamed for it.
        BrokenCase{"source_undeclared_placeholder",
                   "en.json: exportFailed: error: placeholder {error} is not declared under \"@exportFailed\""},
        BrokenCase{"source_unused_placeholder",
                   "en.json: exportFailed: error: placeholder {error} must occur exactly once in the text, found 0"},
        BrokenCase{"source_keyword_key",
                   "en.json: delete: error: the key is a C++ keyword or a member every QObject has; choose another name"},
        BrokenCase{"source_missing_type",
                   "en.json: exportFailed: error: placeholder {error} needs a type of int, String, Object"},
        // Counted messages: a count always chooses plural forms, and each language gives exactly the
        // categories its rules use for whole numbers, "other" always among them.
        BrokenCase{"source_count_without_forms",
                   "en.json: lessons: error: placeholder {count} counts things and needs plural forms: "
                   "{count, plural, one {# …} other {# …}}"},
        BrokenCase{"plural_forms_missing", "de.json: lessons: error: placeholder {count} needs plural forms, as in English"},
        BrokenCase{"plural_lacks_other", "de.json: lessons: error: the plural forms of {count} lack \"other\""},
        BrokenCase{"plural_foreign_category",
                   "de.json: lessons: error: the plural form \"few\" of {count} is no category of de (one, other)"},
        BrokenCase{"plural_chinese_one",
                   "zh.json: lessons: error: the plural form \"one\" of {count} is no category of zh (other)"},
        BrokenCase{"plural_missing_category", "ar.json: lessons: error: the plural forms of {count} lack \"many\""},
        BrokenCase{"plural_malformed",
                   "fr.json: lessons: error: the plural forms of {count} are malformed: expected a category and its "
                   "{form}"}));

class GenL10nValidFixture : public TempDirTest {};

TEST_F(GenL10nValidFixture, CompleteTablesGenerateSilentlyAndTraditionalInheritsTheRest) {
  stageFixture(QString(), tempPath(QStringLiteral("in")));
  const QString out = tempPath(QStringLiteral("out"));
  const GeneratorRun run = runGenerator(tempPath(QStringLiteral("in")), out);
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();

  // Every language writes its own texts; no English text stands in for one.
  const QString german = readGenerated(out + QStringLiteral("/app_localizations_de.cpp"));
  EXPECT_TRUE(german.contains(QStringLiteral("u\"Abbrechen\"")));
  EXPECT_TRUE(german.contains(QStringLiteral("u\"Erste Zeile\\nZweite Zeile\"")));
  EXPECT_TRUE(german.contains(QStringLiteral("u\"Export fehlgeschlagen: \"")));
  EXPECT_FALSE(german.contains(QStringLiteral("Export failed")));
  // Traditional Chinese defines only its own texts; cancel and twoLines come from the Simplified class.
  const QString traditional = readGenerated(out + QStringLiteral("/app_localizations_zh_hant.cpp"));
  EXPECT_TRUE(traditional.contains(QStringLiteral("AppLocalizationsZhHant::exportFailed")));
  EXPECT_TRUE(traditional.contains(QStringLiteral("AppLocalizationsZhHant::pair")));
  EXPECT_FALSE(traditional.contains(QStringLiteral("AppLocalizationsZhHant::cancel")));
  EXPECT_FALSE(traditional.contains(QStringLiteral("AppLocalizationsZhHant::twoLines")));
  const QString header = readGenerated(out + QStringLiteral("/app_localizations.h"));
  EXPECT_TRUE(header.contains(QStringLiteral("Q_PROPERTY(QString cancel READ cancel CONSTANT)")));
  EXPECT_TRUE(header.contains(QStringLiteral("Q_INVOKABLE virtual QString pair(int first, int total) const = 0;")));
}

TEST_F(GenL10nValidFixture, RewritesOnlyFilesWhoseContentChanged) {
  const QString in = tempPath(QStringLiteral("in"));
  const QString out = tempPath(QStringLiteral("out"));
  stageFixture(QString(), in);
  ASSERT_EQ(runGenerator(in, out).exitCode, 0);

  const QDateTime past = QDateTime::currentDateTimeUtc().addDays(-1);
  const QStringList outputs = QDir(out).entryList(QDir::Files);
  ASSERT_EQ(outputs.size(), 13);
  for (const QString& name : outputs) {
    QFile file(out + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
  }
  auto untouched = [&](const QString& name) {
    return QFileInfo(out + QLatin1Char('/') + name).lastModified().toUTC() < past.addSecs(60);
  };

  ASSERT_EQ(runGenerator(in, out).exitCode, 0);
  for (const QString& name : outputs) EXPECT_TRUE(untouched(name)) << name.toStdString();

  // One German text changes; the file stays complete.
  QString changed = readGenerated(in + QStringLiteral("/de.json"));
  ASSERT_TRUE(changed.contains(QStringLiteral("\"Abbrechen\"")));
  changed.replace(QStringLiteral("\"Abbrechen\""), QStringLiteral("\"Abbruch\""));
  QFile german(in + QStringLiteral("/de.json"));
  ASSERT_TRUE(german.open(QIODevice::WriteOnly | QIODevice::Truncate));
  german.write(changed.toUtf8());
  german.close();
  ASSERT_EQ(runGenerator(in, out).exitCode, 0);
  EXPECT_FALSE(untouched(QStringLiteral("app_localizations_de.cpp")));
  EXPECT_TRUE(untouched(QStringLiteral("app_localizations_en.cpp")));
  EXPECT_TRUE(untouched(QStringLiteral("app_localizations.h")));
}
