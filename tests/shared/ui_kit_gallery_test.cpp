// Every shared widget in its states, and the app shell, rendered in English, Arabic (mirrored) and
// Traditional Chinese and saved under build/screenshots/ for a look by eye. What can be checked here is:
// everything loads without QML warnings, icons come from the icon fonts, and the layout follows the
// language's direction.

#include "core/router/app_router.h"
#include "l10n/l10n.h"
#include "shared/ports/screen_host.h"

#include "support/await.h"
#include "support/log_capture.h"
#include "support/quick_find.h"
#include "support/screen_harness.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QQuickItem>

using test_support::accessibleName;
using test_support::findItem;
using test_support::LogCapture;
using test_support::ScreenHarness;
using test_support::waitUntil;

namespace {

// QML source for the first page, built at run time: a mistake in it shows up only when the test
// runs, as a null page with the text in `screen.errors()`. The test looks up `filledIcon` and
// `chevronIcon` by the object names given here, so renaming them breaks it. `appBarBack` and
// `appBarMenu` are names from inside the bar; the menu button is there because `menuEntries` is
// not empty. Labels taken from `L10n.t` change with the language under test, the literal ones do
// not.
const char kGallery[] = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tallowin

Item {
    id: gallery

    AppBar {
        id: appBar
        anchors.left: parent.left
        anchors.right: parent.right
        title: L10n.t.aiSettings
        showBack: true
        actions: [
            Action { objectName: "galleryShare"; icon.name: "ios_share" },
            Action { objectName: "galleryDisabled"; icon.name: "delete"; enabled: false }
        ]
        menuEntries: [
            { value: "rename", label: L10n.t.rename, enabled: true },
            { value: "delete", label: L10n.t.deleteLabel, enabled: false }
        ]
    }

    RowLayout {
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: navBar.top
        anchors.margins: 16
        spacing: 16

        ColumnLayout {
            Layout.preferredWidth: 400
            Layout.fillHeight: true
            Layout.alignment: Qt.AlignTop
            spacing: 0
            MirelCard {
                Layout.fillWidth: true
                padding: 0
                contentItem: Column {
                    MirelSectionHeader { width: parent.width; title: L10n.t.transcriptionEngine }
                    MirelListTile {
                        width: parent.width
                        title: L10n.t.appLanguage
                        iconName: "language"
                        iconColor: "#4F7CF7"
                        value: "繁體中文"
                        hasAction: true
                        divider: true
                    }
                    MirelListTile {
                        width: parent.width
                        title: L10n.t.aiSettings
                        iconName: "auto_awesome"
                        iconColor: "#A855F7"
                        value: L10n.t.notSet
                        dot: true
                        hasAction: true
                        divider: true
                    }
                    MirelListTile {
                        width: parent.width
                        title: L10n.t.bookmarkList
                        iconName: "bookmark"
                        iconColor: "#F59E0B"
                    }
                }
            }
            Item { Layout.preferredHeight: 12 }
            MirelCard {
                Layout.fillWidth: true
                contentItem: Label {
                    text: L10n.t.recordingReadyHint
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
            }
            Item { Layout.preferredHeight: 12 }
            LightTileRow {
                Layout.fillWidth: true
                title: L10n.t.newLecture
                subtitle: "2026-12-14 · 48:12"
                leading: ColoredIconBox { icon: "mic"; color: AppTheme.secondary }
                trailing: AppIcon { name: "chevron_right"; color: "#9CA3AF" }
            }
            Item { Layout.fillHeight: true }
        }

        ColumnLayout {
            Layout.preferredWidth: 380
            Layout.fillHeight: true
            Layout.alignment: Qt.AlignTop
            spacing: 12
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Chip { kind: "choice"; text: L10n.t.all; checked: true }
                Chip { kind: "choice"; text: L10n.t.dueForReview(3) }
                Chip { kind: "action"; iconName: "auto_awesome"; text: L10n.t.generateDiagram }
                Chip { kind: "config"; iconName: "translate"; text: "English" }
                Chip { kind: "config"; iconName: "graphic_eq"; text: L10n.t.engineOnDevice; enabled: false }
            }
            RowLayout {
                spacing: 8
                FilledButton { text: L10n.t.save }
                FilledButton { text: L10n.t.deleteLabel; fillColor: "#D32F2F" }
                FilledButton { text: L10n.t.next; enabled: false }
            }
            RowLayout {
                spacing: 8
                OutlinedButton { text: L10n.t.cancel }
                OutlinedButton { text: L10n.t.deleteLabel; iconName: "delete"; strokeColor: AppTheme.error; labelColor: AppTheme.error }
                OutlinedButton { text: L10n.t.next; enabled: false }
            }
            RowLayout {
                spacing: 12
                ExtendedFab { iconName: "mic"; text: L10n.t.newRecording }
                BrainFab {}
            }
            RowLayout {
                spacing: 12
                AppIcon { objectName: "filledIcon"; name: "home" }
                AppIcon { name: "home"; outlined: true }
                AppIcon { name: "school"; color: AppTheme.primary }
                AppIcon { name: "quiz"; outlined: true }
                AppIcon { objectName: "chevronIcon"; name: "chevron_right" }
                AppIcon { name: "arrow_back" }
                ColoredIconBox { icon: "description"; color: "#10B981" }
                ColoredIconBox { icon: "cloud"; color: "#0EA5E9"; boxSize: 28; iconSize: 16 }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 120
                spacing: 8
                LoadStateView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    loading: true
                }
                LoadStateView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    error: "HTTP 502"
                }
            }
        }

        MirelEmptyState {
            Layout.fillWidth: true
            Layout.fillHeight: true
            title: L10n.t.noBookmarks
            subtitle: L10n.t.noBookmarksHint
            icon: "bookmark_border"
        }
    }

    NavBar {
        id: navBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        currentIndex: 1
        destinations: [
            { icon: "home", label: L10n.t.tabToday, objectName: "g_today" },
            { icon: "school", label: L10n.t.tabLectures, objectName: "g_lectures" },
            { icon: "quiz", label: L10n.t.tabReview, objectName: "g_review" },
            { icon: "person", label: L10n.t.tabMe, objectName: "g_me" }
        ]
    }
}
)";

// The second page opens its four popups together as soon as it is complete, so one picture holds
// them all. For that each is non-modal, and the three dialogs drop their centring, because a
// centred popup ignores `x` and `y`. The sheet is centred on x 900: at 420 wide it spans 690 to
// 1110. A popup is not an item in the page's tree, so the alias `confirmDialog` is how the C++
// side reaches that dialog.
const char kDialogs[] = R"(
import QtQuick
import QtQuick.Controls
import Tallowin

Item {
    property alias confirmDialog: confirm
    Component.onCompleted: {
        confirm.open()
        text.open()
        message.open()
        sheet.open()
    }
    ConfirmDialog {
        id: confirm
        anchors.centerIn: undefined
        x: 24; y: 24
        modal: false
        title: L10n.t.deleteLecture
        body: L10n.t.deleteLectureBody
        cancelLabel: L10n.t.cancel
        confirmLabel: L10n.t.deleteLabel
        destructive: true
    }
    TextInputDialog {
        id: text
        anchors.centerIn: undefined
        x: 440; y: 24
        modal: false
        title: L10n.t.renameRecording
        hint: L10n.t.recordingNameHint
        initialText: "Week 3"
        cancelLabel: L10n.t.cancel
        confirmLabel: L10n.t.save
        maxLength: 80
        errorText: L10n.t.enterRecordingName
    }
    MessageDialog {
        id: message
        anchors.centerIn: undefined
        x: 24; y: 300
        modal: false
        title: L10n.t.cloudFailedTitle
        body: L10n.t.networkUnavailable
        buttonLabel: L10n.t.gotIt
    }
    BottomSheet {
        id: sheet
        modal: false
        x: 900 - width / 2
        width: 420
        Column {
            spacing: 4
            width: 420
            MirelSectionHeader { width: parent.width; title: L10n.t.transcriptionLanguage }
            LightTileRow { width: parent.width; title: "English"; subtitle: "en" }
            LightTileRow { width: parent.width; title: "العربية"; subtitle: "ar" }
            LightTileRow { width: parent.width; title: "繁體中文"; subtitle: "zh-TW" }
        }
    }
}
)";

// The parameter is the language code handed to the harness. The fixture holds no state: each test
// builds its own harness and log capture.
class UiKitGalleryTest : public ::testing::TestWithParam<const char*> {
 protected:
  // A skip raised in SetUp keeps the test body from running, so on a machine that cannot render no
  // harness is built and the test counts as skipped, not failed.
  void SetUp() override {
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  }
};

// One harness shows the gallery and then the dialogs, while one log capture covers both. The steps
// depend on their order: the snack is requested before the first picture, and the button is
// focused before the last one.
TEST_P(UiKitGalleryTest, EveryWidgetInItsStates) {
  // Declared before the harness, so it is in place while the harness starts and the pages load,
  // and is destroyed after it.
  LogCapture log;
  ScreenHarness screen(QString::fromLatin1(GetParam()));
  QQuickItem* gallery = screen.showQml(kGallery);
  ASSERT_NE(gallery, nullptr) << screen.errors().toStdString();
  // The snack goes to the host directly as a map, not through the snack port. Its keys are plain
  // strings the compiler cannot check, and no expectation below looks at the bar: a misspelt key
  // would show only in the picture.
  ScreenHost::instance().requestSnack({{QStringLiteral("text"), l10n::tr().importedFromOtherApp(2)},
                                       {QStringLiteral("durationMs"), 0},
                                       {QStringLiteral("error"), false},
                                       {QStringLiteral("actionLabel"), QStringLiteral("OK")}});
  // Taken before the checks, so the picture is there to look at even when one of them fails.
  screen.screenshot(QStringLiteral("ui-kit-gallery"));

  // The icons are drawn with the icon font, not as their names in a text font.
  auto* icon = findItem(gallery, QStringLiteral("filledIcon"));
  ASSERT_NE(icon, nullptr);
  // QFontInfo tells which font was really matched, while QFont would only repeat the family asked
  // for. If the icon font failed to load, the fallback's family would appear here.
  EXPECT_EQ(QFontInfo(icon->property("font").value<QFont>()).family(), QStringLiteral("Material Icons"));
  EXPECT_LT(icon->property("contentWidth").toReal(), 40);  // one glyph, not the word "home"
  // Chevrons point the other way in a right-to-left layout.
  auto* chevron = findItem(gallery, QStringLiteral("chevronIcon"));
  ASSERT_NE(chevron, nullptr);
  // `left` and `right` are the icon's own edges, carried into the scene with its transforms. A 24
  // wide icon at scene x 100 gives 100 and 124; flipped in place it gives 124 and 100. Moving the
  // icon to the other side without flipping it would keep the first order.
  const QPointF left = chevron->mapToScene(QPointF(0, 0));
  const QPointF right = chevron->mapToScene(QPointF(chevron->width(), 0));
  // Comparing two booleans checks both directions: the chevron must be flipped in Arabic and must
  // not be in the other languages.
  EXPECT_EQ(right.x() < left.x(), screen.language() == QLatin1String("ar"));
  // The bar's own buttons carry their names in the interface language for screen readers.
  EXPECT_EQ(accessibleName(findItem(gallery, QStringLiteral("appBarBack"))), l10n::tr().navigateBack());
  EXPECT_EQ(accessibleName(findItem(gallery, QStringLiteral("appBarMenu"))), l10n::tr().moreOptions());

  // No pointer into the gallery is used after this second page is shown.
  QQuickItem* dialogs = screen.showQml(kDialogs);
  ASSERT_NE(dialogs, nullptr) << screen.errors().toStdString();
  screen.screenshot(QStringLiteral("ui-kit-dialogs"));
  // Dialogs live in the window's popup layer and still follow the direction: in Arabic the confirm
  // button stands left of the cancel button.
  auto* footer = dialogs->property("confirmDialog").value<QObject*>()->property("footer").value<QQuickItem*>();
  ASSERT_NE(footer, nullptr);
  // The search stays inside this dialog's footer because the text dialog, open at the same time,
  // has buttons with the same object names.
  QQuickItem* confirm = findItem(footer, QStringLiteral("dialogConfirm"));
  QQuickItem* cancel = findItem(footer, QStringLiteral("dialogCancel"));
  ASSERT_TRUE(confirm != nullptr && cancel != nullptr);
  // An empty point maps each button's own origin, so this compares where the two buttons start in
  // the scene.
  EXPECT_EQ(confirm->mapToScene(QPointF()).x() < cancel->mapToScene(QPointF()).x(),
            screen.language() == QLatin1String("ar"));
  // The keyboard's focus on the flat cancel button: the kit's focus ring around it.
  cancel->forceActiveFocus(Qt::TabFocusReason);
  // The focus was given with the Tab reason because Qt Quick Controls show visual focus only for
  // keyboard reasons; focus taken by a click would leave the ring hidden.
  QQuickItem* ring = findItem(cancel, QStringLiteral("focusRing"));
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(ring->isVisible());
  screen.screenshot(QStringLiteral("ui-kit-dialogs-focused-cancel"));
  // Checked last, so that it covers both pages, the snack and the focus change. A failed ASSERT
  // above returns before reaching it.
  EXPECT_TRUE(log.warnings().isEmpty()) << log.warnings().join('\n').toStdString();
}

TEST_P(UiKitGalleryTest, TheAppShellWithItsTabs) {
  LogCapture log;
  // The empty braces are the list of provider overrides: the shell runs here with nothing
  // replaced, on the real ports.
  ScreenHarness screen(QString::fromLatin1(GetParam()), {}, ScreenHarness::Ports::real);
  QQuickItem* root = screen.showRootView();
  ASSERT_NE(root, nullptr);
  QQuickItem* today = nullptr;
  QQuickItem* me = nullptr;
  // The tabs may not be there yet when the root view is returned, so both are looked up afresh on
  // each try. The width must be above 0 as well, since positions read before the layout would say
  // nothing about the order.
  ASSERT_TRUE(waitUntil([&] {
    today = findItem(root, QStringLiteral("tab_TodayPage"));
    me = findItem(root, QStringLiteral("tab_LearnerPage"));
    return today != nullptr && me != nullptr && today->width() > 0;
  }));
  screen.screenshot(QStringLiteral("app-shell"));
  // The middle of a tab maps to the same scene x whether or not the tab itself is flipped. For
  // example, a 300 wide tab at scene x 900 gives 1050 either way.
  const qreal todayX = today->mapToScene(QPointF(today->width() / 2, 0)).x();
  const qreal meX = me->mapToScene(QPointF(me->width() / 2, 0)).x();
  if (screen.language() == QLatin1String("ar")) {
    EXPECT_GT(todayX, meX) << "Today is the rightmost tab in Arabic";
  } else {
    EXPECT_LT(todayX, meX);
  }
  EXPECT_TRUE(log.warnings().isEmpty()) << log.warnings().join('\n').toStdString();
}

// Each test above runs once per language, so two tests make six.
INSTANTIATE_TEST_SUITE_P(Languages, UiKitGalleryTest, ::testing::Values("en", "ar", "zh-Hant"),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the hyphen has to go; the test itself still receives
                           // "zh-Hant". The comparison goes through std::string because `==` on
                           // two `const char*` compares addresses. Another code with a hyphen
                           // would pass through unchanged and be rejected, so it needs its own
                           // case here.
                           return std::string(info.param == std::string("zh-Hant") ? "zhHant" : info.param);
                         });

}  // namespace
