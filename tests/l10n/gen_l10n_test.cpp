// Runs the message-table generator (tools/gen_l10n.py) on small fixtures: each broken one must fail with
// its own error and write nothing; a valid but incomplete set must fall back to English with one warning
// per language, and a second run must leave unchanged files alone.

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace test_support;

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

// Copies the shared English fixture and the case's own files (which may replace it) into `target`.
void stageFixture(const QString& caseName, const QString& target) {
  QDir().mkpath(target);
  QFile::copy(fixtureDir() + QStringLiteral("/en.json"), target + QStringLiteral("/en.json"));
  const QDir caseDir(fixtureDir() + QLatin1Char('/') + caseName);
  for (const QString& name : caseDir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
    QFile::remove(target + QLatin1Char('/') + name);
    QFile::copy(caseDir.filePath(name), target + QLatin1Char('/') + name);
  }
}

QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct BrokenCase {
  const char* fixture;
  const char* error;  // expected in the generator's error output
};

std::ostream& operator<<(std::ostream& out, const BrokenCase& c) { return out << c.fixture; }

class GenL10nBrokenFixture : public TempDirTest, public ::testing::WithParamInterface<BrokenCase> {};

}  // namespace

TEST_P(GenL10nBrokenFixture, FailsWithItsErrorAndWritesNothing) {
  const BrokenCase& c = GetParam();
  stageFixture(QString::fromLatin1(c.fixture), tempPath(QStringLiteral("in")));
  const GeneratorRun run = runGenerator(tempPath(QStringLiteral("in")), tempPath(QStringLiteral("out")));
  EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
  EXPECT_TRUE(run.errors.contains(QString::fromUtf8(c.error))) << run.errors.toStdString();
  EXPECT_FALSE(QFileInfo::exists(tempPath(QStringLiteral("out"))));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, GenL10nBrokenFixture,
    ::testing::Values(
        BrokenCase{"unknown_key", "de.json: error: unknown key \"cancelButton\""},
        BrokenCase{"unknown_key_metadata", "fr.json: error: unknown key \"noSuchKey\""},
        BrokenCase{"placeholder_set", "exportFailed: error: placeholders [{fehler}] differ from the English set [{error}]"},
        BrokenCase{"placeholder_count", "exportFailed: error: placeholders [{error}, {error}] differ in count"},
        BrokenCase{"placeholder_order", "pair: error: placeholders [{total}, {first}] differ in order"},
        BrokenCase{"line_breaks", "ja.json: twoLines: error: 0 line breaks where English has 1"},
        BrokenCase{"traditional_equals_simplified",
                   "zh_Hant.json: cancel: error: the Traditional Chinese text equals the Simplified one"},
        BrokenCase{"malformed_json", "es.json:1: error: not valid JSON"},
        BrokenCase{"source_undeclared_placeholder", "exportFailed: error: placeholder {error} is not declared"},
        BrokenCase{"source_unused_placeholder",
                   "exportFailed: error: placeholder {error} must occur exactly once in the text, found 0"},
        BrokenCase{"source_keyword_key", "en.json: delete: error: the key is a C++ keyword"},
        BrokenCase{"source_missing_type", "exportFailed: error: placeholder {error} needs a type"}));

class GenL10nValidFixture : public TempDirTest {};

TEST_F(GenL10nValidFixture, FallsBackToEnglishWithOneWarningPerLanguage) {
  stageFixture(QStringLiteral("valid_partial"), tempPath(QStringLiteral("in")));
  const QString out = tempPath(QStringLiteral("out"));
  const GeneratorRun run = runGenerator(tempPath(QStringLiteral("in")), out);
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

  // Nine languages hold their own texts; Traditional Chinese falls back to Simplified, not to English.
  const QStringList warnings = run.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  EXPECT_EQ(warnings.size(), 9) << run.errors.toStdString();
  EXPECT_TRUE(run.errors.contains(QStringLiteral("de.json: warning: 2 of 4 keys missing (file present)")));
  EXPECT_TRUE(run.errors.contains(QStringLiteral("zh.json: warning: 2 of 4 keys missing (file present)")));
  EXPECT_TRUE(run.errors.contains(QStringLiteral("ar.json: warning: 4 of 4 keys missing (file absent)")));
  EXPECT_FALSE(run.errors.contains(QStringLiteral("zh_Hant")));

  const QString german = readText(out + QStringLiteral("/app_localizations_de.cpp"));
  EXPECT_TRUE(german.contains(QStringLiteral("u\"Abbrechen\"")));
  EXPECT_TRUE(german.contains(QStringLiteral("u\"Erste Zeile\\nZweite Zeile\"")));
  EXPECT_TRUE(german.contains(QStringLiteral("u\"Export failed: \"")));  // missing: English
  const QString traditional = readText(out + QStringLiteral("/app_localizations_zh_hant.cpp"));
  EXPECT_TRUE(traditional.contains(QStringLiteral("AppLocalizationsZhHant::exportFailed")));
  EXPECT_FALSE(traditional.contains(QStringLiteral("AppLocalizationsZhHant::cancel")));
  const QString header = readText(out + QStringLiteral("/app_localizations.h"));
  EXPECT_TRUE(header.contains(QStringLiteral("Q_PROPERTY(QString cancel READ cancel CONSTANT)")));
  EXPECT_TRUE(header.contains(QStringLiteral("Q_INVOKABLE virtual QString pair(int first, int total) const = 0;")));
}

TEST_F(GenL10nValidFixture, RewritesOnlyFilesWhoseContentChanged) {
  const QString in = tempPath(QStringLiteral("in"));
  const QString out = tempPath(QStringLiteral("out"));
  stageFixture(QStringLiteral("valid_partial"), in);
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

  QFile german(in + QStringLiteral("/de.json"));
  ASSERT_TRUE(german.open(QIODevice::WriteOnly | QIODevice::Truncate));
  german.write(R"({"@@locale": "de", "cancel": "Abbruch"})");
  german.close();
  ASSERT_EQ(runGenerator(in, out).exitCode, 0);
  EXPECT_FALSE(untouched(QStringLiteral("app_localizations_de.cpp")));
  EXPECT_TRUE(untouched(QStringLiteral("app_localizations_en.cpp")));
  EXPECT_TRUE(untouched(QStringLiteral("app_localizations.h")));
}
