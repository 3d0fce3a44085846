// The popup checker (tools/check_popups.py): the source tree passes, and a popup planted without the
// closing guard among its own bindings, in a small tree of its own, fails with the file and the line
// named, also when the type is named through an import qualifier; a guard in a comment or on a child
// does not count, its group form is refused with the reason, and wrappers and other dialogs pass.

#include "support/qt_printers.h"
#include "support/source_check.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace {

TEST(PopupCheck, TheSourceTreePasses) {
  const test_support::SourceCheckRun run =
      test_support::runSourceCheck(QStringLiteral("check_popups.py"), test_support::sourceDir());
  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

struct PlantCase {
  const char* object;  // the object written on the file's third line, inside an Item
  bool allowed;
  const char* says = "";  // what the report of a refused popup says besides the file and the line
};

std::ostream& operator<<(std::ostream& out, const PlantCase& c) { return out << c.object; }

class PopupCheckPlanted : public test_support::TempDirTest, public ::testing::WithParamInterface<PlantCase> {};

TEST_P(PopupCheckPlanted, EveryPopupDeclaresTheGuard) {
  const PlantCase& c = GetParam();
  ASSERT_TRUE(test_support::plantFile(tempPath(QStringLiteral("app/features/x/X.qml")),
                                      QByteArray("import QtQuick\nItem {\n    ") + c.object + "\n}\n"));

  const test_support::SourceCheckRun run = test_support::runSourceCheck(QStringLiteral("check_popups.py"), tempPath());
  if (c.allowed) {
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
  } else {
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("app/features/x/X.qml:3: ") + QString::fromLatin1(c.says)))
        << run.output.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PopupCheckPlanted,
    ::testing::Values(
        // every kind of popup, with and without the guard
        PlantCase{"Menu { MenuItem { text: \"a\" } }", false},
        PlantCase{"Popup { width: 10 }", false},
        PlantCase{"Dialog { title: \"x\" }", false},
        PlantCase{"Drawer { }", false},
        PlantCase{"ComboBox { model: 3 }", false},
        PlantCase{"Menu { ClosingGuard.active: true; MenuItem { text: \"a\" } }", true},
        PlantCase{"ComboBox {\n        model: 3\n        ClosingGuard.active: true\n    }", true},
        // a type or the guard named through the qualifier of its import
        PlantCase{"QQC2.Menu { MenuItem { text: \"a\" } }", false, "QQC2.Menu without"},
        PlantCase{"T.Popup { width: 10 }", false},
        PlantCase{"Controls.Dialog { title: \"x\" }", false},
        PlantCase{"QQC2.ComboBox { ClosingGuard.active: true }", true},
        PlantCase{"Menu { App.ClosingGuard.active: true }", true},
        PlantCase{"QQC2.Drawer { App.ClosingGuard.active: true }", true},
        // a guard that is not the popup's own: switched off, in a comment, in a string, on a child
        PlantCase{"Menu { ClosingGuard.active: false }", false},
        PlantCase{"Menu { // ClosingGuard.active: true\n    }", false},
        PlantCase{"Popup { /* ClosingGuard.active: true */ }", false},
        PlantCase{"Popup { property string s: \"ClosingGuard.active: true\" }", false},
        PlantCase{"Popup { Item { ClosingGuard.active: true } }", false},
        // the group form, which QML takes for an object it may not create: the file does not load
        PlantCase{"Menu { ClosingGuard { active: true } }", false, "Menu without 'ClosingGuard.active: true' (a "
                                                                   "'ClosingGuard { }' group does not load"},
        PlantCase{"QQC2.Dialog {\n        App.ClosingGuard {\n            active: true\n        }\n    }", false,
                  "QQC2.Dialog without 'ClosingGuard.active: true' (a 'ClosingGuard { }' group does not load"},
        PlantCase{"Popup { Item { ClosingGuard { active: true } } }", false, "Popup without 'ClosingGuard.active: true'\n"},
        // a brace inside a template literal opens no object
        PlantCase{"Menu { property string s: `{${n}`; ClosingGuard.active: true }", true},
        // a popup type that carries the guard in its own file, another library's dialog, a comment
        PlantCase{"ConfirmDialog { title: \"x\" }", true},
        PlantCase{"FileDialog { }", true},
        PlantCase{"Dialogs.FileDialog { }", true},
        PlantCase{"Item { } // a Menu { } was here", true}));

}  // namespace
