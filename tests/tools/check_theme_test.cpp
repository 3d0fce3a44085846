// The theme checker (tools/check_theme.py): the source tree passes, and a hex colour or a literal font
// size planted in a screen's QML, in a small tree of its own, fails with the file and the line named;
// theme roles, comments, strings, other numbers and QML outside app/features pass.

#include "support/qt_printers.h"
#include "support/source_check.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace {

TEST(ThemeCheck, TheSourceTreePasses) {
  const test_support::SourceCheckRun run =
      test_support::runSourceCheck(QStringLiteral("check_theme.py"), test_support::sourceDir());
  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

struct PlantCase {
  const char* file;  // relative to the tree's root
  const char* line;  // the one binding it holds, on its third line
  bool allowed;
};

std::ostream& operator<<(std::ostream& out, const PlantCase& c) { return out << c.file << ": " << c.line; }

class ThemeCheckPlanted : public test_support::TempDirTest, public ::testing::WithParamInterface<PlantCase> {};

TEST_P(ThemeCheckPlanted, OnlyThemeRolesPass) {
  const PlantCase& c = GetParam();
  ASSERT_TRUE(test_support::plantFile(tempPath(QString::fromLatin1(c.file)),
                                      QByteArray("import QtQuick\nText {\n    ") + c.line + "\n    width: 13\n}\n"));

  const test_support::SourceCheckRun run = test_support::runSourceCheck(QStringLiteral("check_theme.py"), tempPath());
  if (c.allowed) {
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
  } else {
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QString::fromLatin1(c.file) + QStringLiteral(":3: "))) << run.output.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThemeCheckPlanted,
    ::testing::Values(
        // hex colours of every length, in either quotes, also inside an expression
        PlantCase{"app/features/x/presentation/X.qml", R"(color: "#6B7280")", false},
        PlantCase{"app/features/x/X.qml", R"(color: "#0F000000")", false},
        PlantCase{"app/features/x/X.qml", R"(color: '#fff')", false},
        PlantCase{"app/features/x/X.qml", R"(color: enabled ? AppTheme.primary : "#b0b5bd")", false},
        // literal font sizes, also in a font group and in arithmetic on a role
        PlantCase{"app/features/x/X.qml", "font.pixelSize: 13", false},
        PlantCase{"app/features/x/X.qml", "font.pointSize: 16", false},
        PlantCase{"app/features/x/X.qml", "font { pixelSize: 12; bold: true }", false},
        PlantCase{"app/features/x/X.qml", "font.pixelSize: AppTheme.bodyMedium + 2", false},
        // roles, comments, text with a number sign, and the kit (outside app/features)
        PlantCase{"app/features/x/X.qml", "color: AppTheme.textSecondary", true},
        PlantCase{"app/features/x/X.qml", "font.pixelSize: AppTheme.bodyMedium", true},
        PlantCase{"app/features/x/X.qml", R"(color: AppTheme.primary  // was "#24324A", font.pixelSize: 13)", true},
        PlantCase{"app/features/x/X.qml", R"(/* color: "#24324A" */ text: "Track #12")", true},
        PlantCase{"app/features/x/X.qml", R"(text: "font.pixelSize: 13")", true},
        PlantCase{"app/shared/widgets/X.qml", R"(color: "#6B7280")", true}));

}  // namespace
