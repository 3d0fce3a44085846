// The shared widgets under Xvfb with real input events: sheets that must not close, the text dialog's
// rules, snack bars that go or stay, and the dialog port's round trip through the window's dialog host.
// The gallery of every widget and the app shell are saved as screenshots in English, Arabic (mirrored)
// and Traditional Chinese.

#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "core/router/routes.h"
#include "features/course_list/widgets/course_list_dialogs.h"
#include "features/shell/shared_audio_importer.h"
#include "l10n/l10n.h"
#include "platform/clipboard/qt_clipboard.h"
#include "platform/platform_providers.h"
#include "shared/dialogs/segment_actions.h"
#include "shared/dialogs/speech_settings_sheets.h"
#include "shared/ports/qml_dialog_port.h"
#include "shared/ports/qml_snack_port.h"
#include "shared/ports/screen_host.h"
#include "shared/ports/screen_ports.h"
#include "shared/screen/page_view_context.h"

#include "support/await.h"
#include "support/log_capture.h"
#include "support/quick_find.h"
#include "support/screen_harness.h"
#include "support/screen_input.h"
#include "support/environment_lock.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using test_support::accessibleName;
using test_support::ActiveWindow;
using test_support::clickItem;
using test_support::find;
using test_support::findInScene;
using test_support::findItem;
using test_support::focusRingShown;
using test_support::LogCapture;
using test_support::pointOn;
using test_support::popupOpened;
using test_support::pressAndRepeat;
using test_support::runEventsFor;
using test_support::scaled;
using test_support::ScreenHarness;
using test_support::settle;
using test_support::shown;
using test_support::textOf;
using test_support::waitFor;
using test_support::waitForFrame;
using test_support::waitForStill;
using test_support::waitUntil;

namespace {

// A question through the dialog port and its answer as a variant (none when dismissed), so that the
// kinds of dialog can stand in one table.
using Answer = std::optional<QVariant>;
using Ask = QCoro::Task<Answer> (*)(QmlDialogPort&);

QCoro::Task<Answer> askConfirm(QmlDialogPort& dialogs, ConfirmDialogRequest request) {
  QCoro::Task<std::optional<bool>> asking = dialogs.confirm(std::move(request));
  const std::optional<bool> yes = co_await std::move(asking);
  co_return yes ? Answer(QVariant(*yes)) : Answer();
}

// The rename dialog, its name filled in.
QCoro::Task<Answer> askText(QmlDialogPort& dialogs) {
  TextInputRequest request{.title = QStringLiteral("Rename recording"), .initialText = QStringLiteral("Week 3"),
                           .cancelLabel = QStringLiteral("Cancel"), .confirmLabel = QStringLiteral("Save"),
                           .emptyError = QStringLiteral("Enter a name")};
  QCoro::Task<std::optional<QString>> asking = dialogs.textInput(std::move(request));
  const std::optional<QString> name = co_await std::move(asking);
  co_return name ? Answer(QVariant(*name)) : Answer();
}

// A dialog of a screen's own: the course dialog, answered with the course's name.
QCoro::Task<Answer> askCourse(QmlDialogPort& dialogs) {
  NamedViewRequest request{.name = QString::fromLatin1(kCreateCourseDialog)};
  QCoro::Task<Answer> asking = dialogs.dialog(std::move(request));
  const Answer answer = co_await std::move(asking);
  const std::optional<CourseDraft> draft = answer ? courseDraftFromAnswer(*answer) : std::nullopt;
  co_return draft ? Answer(QVariant(draft->name)) : Answer();
}

// Return pressed or released on the window as X reports it: with its scan code and the time stamped on
// it, not marked as a repeat; the event loop runs a little after it, as between a keyboard's events.
void sendReturn(QQuickWindow& window, QEvent::Type type, quint64 time) {
  constexpr quint32 kReturnScanCode = 36;
  QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, kReturnScanCode, 0, 0, QStringLiteral("\r"));
  key.setTimestamp(time);
  QCoreApplication::sendEvent(&window, &key);
  QTest::qWait(40);
}

class UiKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  }

  static void type(ScreenHarness& screen, const QString& text) {
    for (const QChar c : text) QTest::keyClick(&screen.window(), c.toLatin1());
  }
};

TEST_F(UiKitTest, ANonDismissibleSheetSurvivesEscapeAndAnOutsideClick) {
  ScreenHarness screen(QStringLiteral("en"));
  QQuickItem* page = screen.showQml(R"(
import QtQuick
import QtQuick.Controls
import Tallowin
Item {
    property alias fixedSheet: fixed
    property alias looseSheet: loose
    BottomSheet {
        id: fixed
        dismissible: false
        Label { text: "Fixed"; padding: 24 }
    }
    BottomSheet {
        id: loose
        Label { text: "Loose"; padding: 24 }
    }
}
)");
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  for (const bool dismissible : {false, true}) {
    SCOPED_TRACE(dismissible ? "dismissible" : "not dismissible");
    auto* sheet = page->property(dismissible ? "looseSheet" : "fixedSheet").value<QObject*>();
    ASSERT_NE(sheet, nullptr);
    QMetaObject::invokeMethod(sheet, "open");
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));

    QTest::keyClick(&screen.window(), Qt::Key_Escape);
    QTest::mouseClick(&screen.window(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(sheet->property("visible").toBool(), !dismissible);
    QMetaObject::invokeMethod(sheet, "close");
    ASSERT_TRUE(waitUntil([&] { return !sheet->property("visible").toBool(); }));
  }
}

TEST_F(UiKitTest, TheTextDialogRefusesBlankTextAndTooManyCharacters) {
  ScreenHarness screen(QStringLiteral("en"));
  ASSERT_NE(screen.showQml("import QtQuick\nItem {}\n"), nullptr) << screen.errors().toStdString();
  QmlDialogPort port(ScreenHost::instance());
  TextInputRequest request{.title = QStringLiteral("Rename recording"),
                           .hint = QStringLiteral("Name"),
                           .initialText = QStringLiteral("Week 3"),
                           .cancelLabel = QStringLiteral("Cancel"),
                           .confirmLabel = QStringLiteral("Save"),
                           .emptyError = QStringLiteral("Enter a name"),
                           .maxLength = 80};
  std::optional<std::optional<QString>> answer;
  auto flow = [&]() -> QCoro::Task<void> { answer = co_await port.textInput(request); };
  auto task = flow();

  QQuickItem* field = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    field = find(screen, QStringLiteral("textInputField"));
    return field != nullptr && field->hasActiveFocus();
  }));
  EXPECT_EQ(field->property("selectedText").toString(), QStringLiteral("Week 3"));
  // Without a label the field stands alone under the title.
  EXPECT_FALSE(shown(find(screen, QStringLiteral("textInputLabel"))));
  QQuickItem* error = find(screen, QStringLiteral("textInputError"));
  ASSERT_NE(error, nullptr);

  // Typing replaces the selection; blanks alone are refused with the error line.
  type(screen, QStringLiteral("   "));
  clickItem(screen.window(), find(screen, QStringLiteral("dialogConfirm")));
  QCoreApplication::processEvents();
  EXPECT_FALSE(answer.has_value());
  EXPECT_EQ(error->property("text").toString(), QStringLiteral("Enter a name"));

  // The next edit clears the error; the 81st character does not go in.
  type(screen, QStringLiteral("x"));
  EXPECT_EQ(error->property("text").toString(), QString());
  type(screen, QString(84, QLatin1Char('a')));
  EXPECT_EQ(field->property("text").toString().size(), 80);
  EXPECT_EQ(find(screen, QStringLiteral("textInputCounter"))->property("text").toString(), QStringLiteral("80/80"));
  screen.screenshot(QStringLiteral("ui-kit-text-dialog"));

  QTest::keyClick(&screen.window(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  ASSERT_TRUE(answer->has_value());
  // The field held "   x" and 76 letters; the answer is trimmed.
  EXPECT_EQ(**answer, QStringLiteral("x") + QString(76, QLatin1Char('a')));
}

// A multi-line text dialog takes line breaks and stops at its limit; Tab and Shift+Tab move the keyboard
// out of the text area and back, as in the other fields, and its layout settles without a binding loop.
TEST_F(UiKitTest, AMultiLineTextDialogTakesLineBreaksAndStopsAtItsLimit) {
  ScreenHarness screen(QStringLiteral("en"));
  ASSERT_NE(screen.showQml("import QtQuick\nItem {}\n"), nullptr) << screen.errors().toStdString();
  LogCapture log;
  QmlDialogPort port(ScreenHost::instance());
  std::optional<std::optional<QString>> answer;
  auto flow = [&]() -> QCoro::Task<void> {
    answer = co_await port.textInput({.title = QStringLiteral("Syllabus"), .cancelLabel = QStringLiteral("Cancel"),
                                      .confirmLabel = QStringLiteral("Save"), .maxLength = 10, .minLines = 3,
                                      .maxLines = 6});
  };
  auto task = flow();
  QQuickItem* area = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    area = find(screen, QStringLiteral("textInputArea"));
    return area != nullptr && area->hasActiveFocus();
  }));
  type(screen, QStringLiteral("abc"));
  QTest::keyClick(&screen.window(), Qt::Key_Return);  // a line break, not a submit
  QTest::keyClick(&screen.window(), Qt::Key_Tab);
  EXPECT_EQ(area->property("text").toString(), QStringLiteral("abc\n"));
  EXPECT_TRUE(find(screen, QStringLiteral("dialogCancel"))->hasActiveFocus());
  QTest::keyClick(&screen.window(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_TRUE(area->hasActiveFocus());
  type(screen, QStringLiteral("defghijk"));
  EXPECT_FALSE(answer.has_value());
  EXPECT_EQ(area->property("text").toString(), QStringLiteral("abc\ndefghi"));
  clickItem(screen.window(), find(screen, QStringLiteral("dialogConfirm")));
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::optional<QString>(QStringLiteral("abc\ndefghi")));
  EXPECT_TRUE(log.warnings().filter(QStringLiteral("Binding loop")).isEmpty()) << log.warnings().join('\n').toStdString();
}

TEST_F(UiKitTest, AConfirmationAnswersThroughItsButtonsOrNothing) {
  ScreenHarness screen(QStringLiteral("en"));
  ASSERT_NE(screen.showQml("import QtQuick\nItem {}\n"), nullptr) << screen.errors().toStdString();
  QmlDialogPort port(ScreenHost::instance());
  const struct {
    const char* name;
    QString button;  // empty: Escape
    std::optional<bool> expected;
  } cases[] = {
      {"confirm", QStringLiteral("dialogConfirm"), true},
      {"cancel", QStringLiteral("dialogCancel"), false},
      {"escape", QString(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::optional<bool>> answer;
    auto flow = [&]() -> QCoro::Task<void> {
      answer = co_await port.confirm({.title = QStringLiteral("Delete lecture?"), .body = QStringLiteral("Gone for good."),
                                      .cancelLabel = QStringLiteral("Cancel"), .confirmLabel = QStringLiteral("Delete"),
                                      .destructive = true});
    };
    auto task = flow();
    QQuickItem* button = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      button = find(screen, QStringLiteral("dialogConfirm"));
      return shown(button) && button->window() != nullptr;
    }));
    waitUntil([] { return false; }, std::chrono::milliseconds(250));  // the opening transition
    if (c.button.isEmpty()) {
      QTest::keyClick(&screen.window(), Qt::Key_Escape);
    } else {
      clickItem(screen.window(), find(screen, c.button));
    }
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, c.expected);
    ASSERT_TRUE(waitUntil([&] { return find(screen, QStringLiteral("dialogConfirm")) == nullptr; }));
  }
}

TEST_F(UiKitTest, ABriefSnackGoesAndAPersistentOneStaysUntilItsAction) {
  ScreenHarness screen(QStringLiteral("en"));
  ASSERT_NE(screen.showQml("import QtQuick\nItem {}\n"), nullptr) << screen.errors().toStdString();
  QmlSnackPort snacks(ScreenHost::instance());
  QQuickItem* bar = find(screen, QStringLiteral("snackBar"));
  QQuickItem* text = find(screen, QStringLiteral("snackText"));
  ASSERT_NE(bar, nullptr);

  snacks.show({.text = QStringLiteral("Highlighted"), .duration = SnackDuration::brief});
  EXPECT_TRUE(shown(bar));
  EXPECT_EQ(text->property("text").toString(), QStringLiteral("Highlighted"));
  EXPECT_TRUE(waitUntil([&] { return !shown(bar); }, std::chrono::milliseconds(1600)));

  int tapped = 0;
  snacks.show({.text = QStringLiteral("Add an API key first"),
               .duration = SnackDuration::untilDismissed,
               .style = SnackStyle::error,
               .actionLabel = QStringLiteral("Go to settings"),
               .onAction = [&] { ++tapped; }});
  waitUntil([] { return false; }, std::chrono::milliseconds(4500));
  EXPECT_TRUE(shown(bar));
  screen.screenshot(QStringLiteral("ui-kit-persistent-snack"));
  clickItem(screen.window(), find(screen, QStringLiteral("snackAction")));
  EXPECT_EQ(tapped, 1);
  EXPECT_FALSE(shown(bar));
}

// The snack of a missing AI key over the real root view and ports, as a screen's flow shows it on the Me
// tab: it is timed like the others (long enough to reach its button), stays while the student goes to
// pages it does not point to, and goes as soon as the AI settings show, also when the student gets there
// by the Me tab's row instead of its button.
TEST_F(UiKitTest, AKeyMissingSnackGoesOnceTheAiSettingsShow) {
  ScreenHarness screen(QStringLiteral("en"), {}, ScreenHarness::Ports::real);
  ASSERT_NE(screen.showRootView(), nullptr);
  const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);
  router->go(QStringLiteral("/me"));
  ASSERT_TRUE(stackSettles(screen));
  QQuickItem* row = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    row = find(screen, QStringLiteral("meAiSettings"));
    return shown(row);
  }));
  PageViewContext context(screen.container().read(screenPortsProvider),
                          screen.container().read(preferenceStoreProvider));
  QSignalSpy requests(&ScreenHost::instance(), &ScreenHost::snackRequested);
  showGrammarKeyMissingSnack(context, l10n::tr().aiKeyMissing());
  ASSERT_EQ(requests.size(), 1);
  EXPECT_GE(requests.at(0).at(1).toMap().value(QStringLiteral("durationMs")).toInt(), 10000)
      << "the snack stays until dismissed";
  QQuickItem* bar = find(screen, QStringLiteral("snackBar"));
  ASSERT_TRUE(shown(bar));
  EXPECT_EQ(textOf(screen, QStringLiteral("snackText")), l10n::tr().aiKeyMissing());

  router->go(QStringLiteral("/review"));
  ASSERT_TRUE(stackSettles(screen));
  router->go(QStringLiteral("/me"));
  ASSERT_TRUE(stackSettles(screen));
  EXPECT_TRUE(shown(bar)) << "a page the snack does not point to took it away";
  ASSERT_TRUE(waitUntil([&] {
    row = find(screen, QStringLiteral("meAiSettings"));
    return shown(row);
  }));
  click(screen, row);
  ASSERT_TRUE(waitUntil([&] { return router->location() == routes::aiSettings(); })) << router->location().toStdString();
  EXPECT_TRUE(waitUntil([&] { return !shown(bar); }, std::chrono::milliseconds(1000)))
      << "the snack stays over the page it points to";
  ASSERT_TRUE(stackSettles(screen));
  screen.screenshot(QStringLiteral("ui-kit-key-missing-snack-gone"));
}

// A timed snack that replaces another while the pointer rests on the bar keeps the hold: it stays past
// its time until the pointer leaves, then goes after its time.
TEST_F(UiKitTest, ASnackThatReplacesAnotherUnderTheRestingPointerKeepsTheHold) {
  ScreenHarness screen(QStringLiteral("en"));
  ASSERT_NE(screen.showQml("import QtQuick\nItem {}\n"), nullptr) << screen.errors().toStdString();
  QmlSnackPort snacks(ScreenHost::instance());
  QQuickItem* bar = find(screen, QStringLiteral("snackBar"));
  ASSERT_NE(bar, nullptr);
  snacks.show({.text = QStringLiteral("Highlighted"), .duration = SnackDuration::brief});
  waitForFrame(screen.window());
  QTest::mouseMove(&screen.window(), pointOn(bar, 0.2));
  waitForFrame(screen.window());
  snacks.show({.text = QStringLiteral("Bookmarked"), .duration = SnackDuration::brief});
  settle(std::chrono::milliseconds(2500));
  EXPECT_TRUE(shown(bar)) << "the snack went under the pointer";
  EXPECT_EQ(textOf(screen, QStringLiteral("snackText")), QStringLiteral("Bookmarked"));
  QTest::mouseMove(&screen.window(), QPoint(10, 10));
  EXPECT_TRUE(waitUntil([&] { return !shown(bar); }, std::chrono::milliseconds(1600)));
}

// A timed snack with an action (the export's "Copy path") stays past the standard four seconds, long
// enough to reach its button, and longer while the pointer rests on it; its action puts the path on the
// system clipboard, where another program reads it.
TEST_F(UiKitTest, ASnackWithAnActionWaitsForItsButtonWhichCopiesThePath) {
  test_support::EnvironmentLock clipboardLock(QStringLiteral("clipboard"));
  ScreenHarness screen(QStringLiteral("en"));
  ASSERT_NE(screen.showQml("import QtQuick\nItem {}\n"), nullptr) << screen.errors().toStdString();
  QmlSnackPort snacks(ScreenHost::instance());
  QQuickItem* bar = find(screen, QStringLiteral("snackBar"));
  ASSERT_NE(bar, nullptr);
  const auto clipboard = std::make_shared<QtClipboard>();
  const QString path = screen.tempPath(QStringLiteral("exports/Week 3.txt"));
  snacks.show({.text = QStringLiteral("Saved as Week 3.txt in exports"),
               .actionLabel = QStringLiteral("Copy path"),
               .onAction = [clipboard, path] { clipboard->setText(path); }});
  // Waits of the snack's own time, not stretched in slower builds: six seconds, past the standard four
  // and short of the snack's ten, then five more under the pointer, past its end.
  runEventsFor(std::chrono::milliseconds(6000));
  ASSERT_TRUE(shown(bar)) << "the snack went before its button was reached";
  QTest::mouseMove(&screen.window(), pointOn(bar, 0.2));
  runEventsFor(std::chrono::milliseconds(5000));
  ASSERT_TRUE(shown(bar)) << "the snack went under the pointer";

  clickItem(screen.window(), find(screen, QStringLiteral("snackAction")));
  EXPECT_FALSE(shown(bar));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), path);
  if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) return;
  QProcess xclip;
  xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
  ASSERT_TRUE(waitUntil([&] { return xclip.state() == QProcess::NotRunning; }, std::chrono::milliseconds(3000)));
  EXPECT_EQ(QString::fromUtf8(xclip.readAllStandardOutput()), path);
}

// The scene rectangle of an item.
QRectF kitSceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// Long snacks at 800 x 600 in German and Arabic (mirrored): the whole text shows, wrapped, inside the bar
// and the bar inside the window, beside its action where it has one.
TEST_F(UiKitTest, ALongSnackShowsItsWholeTextInANarrowWindow) {
  for (const char* language : {"de", "ar"}) {
    SCOPED_TRACE(language);
    ScreenHarness screen(QString::fromLatin1(language));
    ASSERT_NE(screen.showQml("import QtQuick\nItem {}\n"), nullptr) << screen.errors().toStdString();
    screen.window().resize(800, 600);
    QmlSnackPort snacks(ScreenHost::instance());
    const AppLocalizations& t = l10n::tr();
    const QString folder = QStringLiteral("/home/student/.local/share/tallowin/exports/with/a/rather/deep/folder");
    const struct {
      const char* name;
      SnackRequest request;
    } cases[] = {
        {"speech model", {.text = t.liveModelFailed()}},
        {"a long path and an action", {.text = t.liveModelFailed() + QLatin1Char(' ') + folder,
                                       .actionLabel = t.goToSettings(),
                                       .onAction = [] {}}},
        {"error", {.text = t.connectionFailed(QString(30, QLatin1Char('x')) + QStringLiteral(" ") + t.liveModelFailed()),
                   .style = SnackStyle::error}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      snacks.show(c.request);
      QQuickItem* bar = find(screen, QStringLiteral("snackBar"));
      QQuickItem* text = find(screen, QStringLiteral("snackText"));
      ASSERT_TRUE(bar != nullptr && text != nullptr);
      waitForFrame(screen.window());
      EXPECT_TRUE(shown(bar));
      EXPECT_EQ(text->property("text").toString(), c.request.text);
      EXPECT_FALSE(text->property("truncated").toBool());
      EXPECT_GT(text->property("lineCount").toInt(), 1);
      const QRectF barRect = kitSceneRect(bar);
      const QRectF textRect = kitSceneRect(text);
      EXPECT_TRUE(barRect.contains(textRect)) << "text outside its bar";
      EXPECT_LE(text->property("contentHeight").toReal(), text->height() + 0.5);
      EXPECT_TRUE(QRectF(0, 0, 800, 600).contains(barRect)) << "bar outside the window";
      if (!c.request.actionLabel.isEmpty()) {
        const QRectF actionRect = kitSceneRect(find(screen, QStringLiteral("snackAction")));
        EXPECT_TRUE(barRect.contains(actionRect));
        EXPECT_FALSE(actionRect.intersects(textRect)) << "the action covers the text";
      }
    }
    screen.screenshot(QStringLiteral("ui-kit-long-snack-800x600"));
  }
}

// The bar rests above the bottom inset; it keeps clear of the row of the control with the keyboard's
// focus (the button just pressed and the one beside it), above that row, or below it when the row is too
// near the top.
TEST_F(UiKitTest, ASnackKeepsClearOfTheControlJustPressed) {
  ScreenHarness screen(QStringLiteral("en"));
  QQuickItem* page = screen.showQml(R"(
import QtQuick
import QtQuick.Controls
Item {
    Row {
        objectName: "row"
        property real bottomGap: 100
        y: parent.height - bottomGap - height
        x: 300
        spacing: 8
        Button { objectName: "pressed"; text: "Save" }
        Button { objectName: "beside"; text: "Test connection" }
    }
    TextField { objectName: "topField"; y: 4; x: 300; width: 300 }
}
)");
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  QmlSnackPort snacks(ScreenHost::instance());
  QQuickItem* row = findItem(page, QStringLiteral("row"));
  QQuickItem* pressed = findItem(page, QStringLiteral("pressed"));
  QQuickItem* beside = findItem(page, QStringLiteral("beside"));
  QQuickItem* topField = findItem(page, QStringLiteral("topField"));
  ASSERT_TRUE(row != nullptr && pressed != nullptr && beside != nullptr && topField != nullptr);
  const struct {
    const char* name;
    QSize window;
    qreal bottomGap;
  } cases[] = {{"1280 x 720, the row where the bar rests", {1280, 720}, 100},
               {"800 x 600, the row just above the inset", {800, 600}, 80},
               {"the row far from the bottom", {1280, 720}, 400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    screen.window().resize(c.window);
    row->setProperty("bottomGap", c.bottomGap);
    clickItem(screen.window(), pressed);
    ASSERT_TRUE(pressed->hasActiveFocus());
    snacks.show({.text = QStringLiteral("API key saved (OpenAI)")});
    waitForFrame(screen.window());
    const QRectF barRect = kitSceneRect(find(screen, QStringLiteral("snackBar")));
    EXPECT_FALSE(barRect.intersects(kitSceneRect(pressed)));
    EXPECT_FALSE(barRect.intersects(kitSceneRect(beside)));
    EXPECT_LE(barRect.bottom(), c.window.height() - 72) << "the bar stands in the bottom inset";
    EXPECT_GE(barRect.top(), 0);
  }
  // Nothing to keep clear of at the bottom: the bar rests there.
  topField->forceActiveFocus();
  screen.window().resize(1280, 720);
  snacks.show({.text = QStringLiteral("Enter a valid URL")});
  waitForFrame(screen.window());
  const QRectF resting = kitSceneRect(find(screen, QStringLiteral("snackBar")));
  EXPECT_NEAR(resting.bottom(), 720 - 72 - 16, 1);
  EXPECT_FALSE(resting.intersects(kitSceneRect(topField)));
}

TEST_F(UiKitTest, ListTileEndsAndCardMargins) {
  ScreenHarness screen(QStringLiteral("en"));
  QQuickItem* page = screen.showQml(R"(
import QtQuick
import QtQuick.Controls
import Tallowin
Column {
    width: 400
    MirelListTile { objectName: "bare"; width: 400; title: "Language"; iconName: "language" }
    MirelListTile { objectName: "full"; width: 400; title: "AI"; iconName: "auto_awesome"; value: "Not set"; dot: true }
    MirelCard { objectName: "card"; contentItem: Rectangle { objectName: "cardChild"; implicitWidth: 100; implicitHeight: 40 } }
}
)");
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  waitUntil([] { return false; }, std::chrono::milliseconds(100));
  QQuickItem* bare = findItem(page, QStringLiteral("bare"));
  QQuickItem* full = findItem(page, QStringLiteral("full"));
  ASSERT_TRUE(bare != nullptr && full != nullptr);
  // Without value and dot only the chevron ends the row.
  EXPECT_FALSE(findItem(bare, QStringLiteral("tileValue"))->isVisible());
  EXPECT_FALSE(findItem(bare, QStringLiteral("tileDot"))->isVisible());
  // With both, the value stands before the dot.
  QQuickItem* value = findItem(full, QStringLiteral("tileValue"));
  QQuickItem* dot = findItem(full, QStringLiteral("tileDot"));
  ASSERT_TRUE(value->isVisible() && dot->isVisible());
  EXPECT_LT(value->mapToScene(QPointF(value->width(), 0)).x(), dot->mapToScene(QPointF()).x());
  // A card without an inner margin keeps its child 16 from every edge.
  QQuickItem* card = findItem(page, QStringLiteral("card"));
  QQuickItem* child = findItem(page, QStringLiteral("cardChild"));
  const QPointF offset = child->mapToItem(card, QPointF());
  EXPECT_EQ(offset, QPointF(16, 16));
  EXPECT_EQ(card->width() - child->width() - offset.x(), 16);
  EXPECT_EQ(card->height() - child->height() - offset.y(), 16);
}

// The light row and button of the kit act as the controls they stand in for: Tab reaches each and shows
// its ring, Enter and Space (on release) activate it, the menu key long-presses the row; a click
// activates it and takes the focus without the ring, as a button's click does; a long press reports
// itself and no tap; a disabled button is skipped by Tab and ignores clicks.
TEST_F(UiKitTest, TheLightRowAndButtonTakeTheKeysAndClicksOfTheirControls) {
  ScreenHarness screen(QStringLiteral("en"));
  QQuickItem* page = screen.showQml(R"(
import QtQuick
import Tallowin
Column {
    property string log
    width: 400
    Rectangle { objectName: "before"; width: 10; height: 10; activeFocusOnTab: true }
    LightTileRow {
        objectName: "row"; width: 400; title: "Algebra"; subtitle: "3 lectures"
        onTapped: parent.log += "tap;"
        onLongPressed: parent.log += "long;"
    }
    LightFilledButton { objectName: "off"; width: 200; text: "Off"; enabled: false; onClicked: parent.log += "off;" }
    LightFilledButton { objectName: "button"; width: 200; text: "Start"; onClicked: parent.log += "click;" }
}
)");
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  QQuickItem* row = findItem(page, QStringLiteral("row"));
  QQuickItem* button = findItem(page, QStringLiteral("button"));
  QQuickItem* off = findItem(page, QStringLiteral("off"));
  ASSERT_TRUE(row != nullptr && button != nullptr && off != nullptr);
  const ActiveWindow active(screen.window());
  ASSERT_TRUE(active.active());
  const auto takeLog = [&] {
    const QString log = page->property("log").toString();
    page->setProperty("log", QString());
    return log;
  };
  const auto ringShown = [](QQuickItem* item) {
    if (QQuickItem* ring = findItem(item, QStringLiteral("focusRing"))) return ring->isVisible();
    return item->property("visualFocus").toBool();  // the button's ring is its border
  };
  EXPECT_EQ(accessibleName(row), QStringLiteral("Algebra"));
  EXPECT_EQ(accessibleName(button), QStringLiteral("Start"));

  // Tab: the row, then the button (the disabled one skipped), each with its ring.
  findItem(page, QStringLiteral("before"))->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(&screen.window(), Qt::Key_Tab);
  EXPECT_TRUE(row->hasActiveFocus());
  waitForFrame(screen.window());
  EXPECT_TRUE(ringShown(row));
  const struct {
    Qt::Key key;
    const char* log;
  } rowKeys[] = {{Qt::Key_Return, "tap;"}, {Qt::Key_Enter, "tap;"}, {Qt::Key_Space, "tap;"}, {Qt::Key_Menu, "long;"}};
  for (const auto& press : rowKeys) {
    SCOPED_TRACE(press.key);
    QTest::keyClick(&screen.window(), press.key);
    EXPECT_EQ(takeLog(), QString::fromLatin1(press.log));
  }
  QTest::keyClick(&screen.window(), Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_EQ(takeLog(), QStringLiteral("long;"));
  // Space acts on its release, once.
  QTest::keyPress(&screen.window(), Qt::Key_Space);
  EXPECT_EQ(takeLog(), QString());
  QTest::keyRelease(&screen.window(), Qt::Key_Space);
  EXPECT_EQ(takeLog(), QStringLiteral("tap;"));
  QTest::keyClick(&screen.window(), Qt::Key_Tab);
  EXPECT_TRUE(button->hasActiveFocus());
  EXPECT_TRUE(ringShown(button));
  EXPECT_FALSE(ringShown(row));
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    QTest::keyClick(&screen.window(), key);
    EXPECT_EQ(takeLog(), QStringLiteral("click;")) << key;
  }

  // Clicks: each takes the focus, without the ring; the disabled button does nothing.
  clickItem(screen.window(), row);
  EXPECT_EQ(takeLog(), QStringLiteral("tap;"));
  EXPECT_TRUE(row->hasActiveFocus());
  EXPECT_FALSE(ringShown(row));
  clickItem(screen.window(), button);
  EXPECT_EQ(takeLog(), QStringLiteral("click;"));
  EXPECT_TRUE(button->hasActiveFocus());
  EXPECT_FALSE(ringShown(button));
  clickItem(screen.window(), off);
  EXPECT_EQ(takeLog(), QString());
  EXPECT_FALSE(off->hasActiveFocus());

  // A long press reports itself and no tap.
  const QPoint at = pointOn(row);
  QTest::mousePress(&screen.window(), Qt::LeftButton, Qt::NoModifier, at);
  waitUntil([] { return false; }, std::chrono::milliseconds(1200));
  QTest::mouseRelease(&screen.window(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(takeLog(), QStringLiteral("long;"));
}

// A kit button inside a kit row takes its own tap: the button acts once and the row not at all, while a
// tap beside the button still taps the row.
TEST_F(UiKitTest, AKitButtonInsideAKitRowTakesItsTapAlone) {
  ScreenHarness screen(QStringLiteral("en"));
  QQuickItem* page = screen.showQml(R"(
import QtQuick
import Tallowin
Item {
    id: page
    property string log
    width: 500
    height: 80
    LightTileRow {
        objectName: "row"; width: 500; title: "Week 3"
        onTapped: page.log += "row;"
        trailing: LightFilledButton { objectName: "button"; text: "Play"; onClicked: page.log += "button;" }
    }
}
)");
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  QQuickItem* row = findItem(page, QStringLiteral("row"));
  QQuickItem* button = findItem(page, QStringLiteral("button"));
  ASSERT_TRUE(row != nullptr && button != nullptr);
  clickItem(screen.window(), button);
  EXPECT_EQ(page->property("log").toString(), QStringLiteral("button;"));
  page->setProperty("log", QString());
  clickItem(screen.window(), row, 0.2);
  EXPECT_EQ(page->property("log").toString(), QStringLiteral("row;"));
}

// Each kind of button of the kit, given the keyboard's focus as Tab gives it: it shows the kit's focus
// ring, and Enter, Return and Space each press it once. A check box keeps Space alone.
TEST_F(UiKitTest, EnterReturnAndSpacePressEachKindOfButtonOnceAndItShowsTheFocusRing) {
  ScreenHarness screen(QStringLiteral("en"));
  QQuickItem* page = screen.showQml(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tallowin
Flow {
    id: buttons
    property string log
    width: 900
    spacing: 12
    padding: 12
    FilledButton { objectName: "filled"; text: "Add"; onClicked: buttons.log += "filled;" }
    OutlinedButton { objectName: "outlined"; text: "Retry"; onClicked: buttons.log += "outlined;" }
    LightFilledButton { objectName: "light"; text: "Start"; onClicked: buttons.log += "light;" }
    Button {
        objectName: "flat"; flat: true; text: "Cancel"; font.capitalization: Font.MixedCase
        onClicked: buttons.log += "flat;"
    }
    Button {
        objectName: "tonal"; text: "Generate"; font.capitalization: Font.MixedCase
        Material.background: AppTheme.secondaryContainer
        onClicked: buttons.log += "tonal;"
    }
    ToolButton {
        objectName: "tool"; contentItem: AppIcon { name: "more_vert" }
        onClicked: buttons.log += "tool;"
    }
    ItemDelegate { objectName: "delegate"; width: 200; text: "Algebra"; onClicked: buttons.log += "delegate;" }
    Chip { objectName: "chip"; text: "Week 3"; onClicked: buttons.log += "chip;" }
    ExtendedFab { objectName: "fab"; text: "Record"; iconName: "mic"; onClicked: buttons.log += "fab;" }
    BrainFab { objectName: "brain"; onClicked: buttons.log += "brain;" }
    AppBar { width: 400; title: "Hub"; showBack: true; onBackTapped: buttons.log += "back;" }
    CheckBox { objectName: "box"; text: "Keep"; onClicked: buttons.log += "box;" }
}
)");
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  const ActiveWindow active(screen.window());
  ASSERT_TRUE(active.active());
  const auto takeLog = [&] {
    const QString log = page->property("log").toString();
    page->setProperty("log", QString());
    return log;
  };
  const struct {
    const char* button;
    const char* log;
  } buttons[] = {{"filled", "filled;"},   {"outlined", "outlined;"}, {"light", "light;"},
                 {"flat", "flat;"},       {"tonal", "tonal;"},       {"tool", "tool;"},
                 {"delegate", "delegate;"}, {"chip", "chip;"},       {"fab", "fab;"},
                 {"brain", "brain;"},     {"appBarBack", "back;"}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.button);
    QQuickItem* button = findItem(page, QString::fromLatin1(b.button));
    ASSERT_NE(button, nullptr);
    button->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasActiveFocus());
    waitForFrame(screen.window());
    EXPECT_TRUE(focusRingShown(button));
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
      QTest::keyClick(&screen.window(), key);
      EXPECT_EQ(takeLog(), QString::fromLatin1(b.log)) << key;
    }
  }

  // Return held down (its press repeated by the keyboard) presses a button once, on its release.
  QQuickItem* tonal = findItem(page, QStringLiteral("tonal"));
  tonal->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyPress(&screen.window(), Qt::Key_Return);
  for (int repeat = 0; repeat < 3; ++repeat) {
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
    QCoreApplication::sendEvent(&screen.window(), &again);
  }
  EXPECT_EQ(takeLog(), QString());
  EXPECT_TRUE(tonal->property("down").toBool());
  QTest::keyRelease(&screen.window(), Qt::Key_Return);
  EXPECT_EQ(takeLog(), QStringLiteral("tonal;"));

  // The check box shows the ring; Enter leaves it as it is, Space ticks it.
  QQuickItem* box = findItem(page, QStringLiteral("box"));
  box->forceActiveFocus(Qt::TabFocusReason);
  waitForFrame(screen.window());
  EXPECT_TRUE(focusRingShown(box));
  QTest::keyClick(&screen.window(), Qt::Key_Return);
  EXPECT_EQ(takeLog(), QString());
  EXPECT_FALSE(box->property("checked").toBool());
  QTest::keyClick(&screen.window(), Qt::Key_Space);
  EXPECT_EQ(takeLog(), QStringLiteral("box;"));
  EXPECT_TRUE(box->property("checked").toBool());
  screen.screenshot(QStringLiteral("ui-kit-focused-check-box"));

  // A click gives the focus without the ring.
  QQuickItem* flat = findItem(page, QStringLiteral("flat"));
  clickItem(screen.window(), flat);
  EXPECT_EQ(takeLog(), QStringLiteral("flat;"));
  EXPECT_TRUE(flat->hasActiveFocus());
  EXPECT_FALSE(focusRingShown(flat));
}

// Every kind of button of the kit and of the screens, with the keyboard's focus: Return, Enter and Space
// each act once, on the key's release, whether tapped or held down while the keyboard repeats it three
// times; while held the button shows itself pressed where it can.
TEST_F(UiKitTest, EnterReturnAndSpaceActOnceOnEveryKindOfButtonHoweverLongTheKeyIsHeld) {
  ScreenHarness screen(QStringLiteral("en"));
  QQuickItem* page = screen.showQml(R"(
import QtQuick
import QtQuick.Controls
import Tallowin
Flow {
    id: page
    property string log
    width: 1200
    spacing: 8
    Button { objectName: "button"; text: "Cancel"; onClicked: page.log += "button;" }
    FilledButton { objectName: "filled"; text: "Add"; onClicked: page.log += "filled;" }
    LightFilledButton { objectName: "light"; text: "Start"; onClicked: page.log += "light;" }
    Chip { objectName: "chip"; text: "Week 3"; onClicked: page.log += "chip;" }
    LightTileRow { objectName: "row"; width: 300; title: "Algebra"; onTapped: page.log += "row;" }
    MirelListTile { objectName: "tile"; width: 300; title: "Language"; hasAction: true; onTapped: page.log += "tile;" }
    MaterialTile {
        width: 300; bookId: 7; title: "Notes"; subtitle: "PDF"; hasLocalFile: true
        onTapped: page.log += "material;"
    }
    OptionRow { objectName: "option"; width: 300; optionText: "Nucleus"; onTapped: page.log += "option;" }
    NavBar {
        width: 300
        destinations: [{ icon: "home", label: "Today", objectName: "destination" }]
        onDestinationTapped: page.log += "destination;"
    }
    SegmentCard { width: 400; segmentId: 3; timestamp: "01:02"; text: "Cells"; onSeekTapped: page.log += "seek;" }
    LeafChip { nodeId: 5; title: "Membrane"; onClicked: page.log += "leaf;" }
    LeafChip { nodeId: 6; title: "Ribosome"; suggested: true; onConfirmTapped: page.log += "confirm;" }
}
)");
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  const ActiveWindow active(screen.window());
  ASSERT_TRUE(active.active());
  const auto takeLog = [&] {
    const QString log = page->property("log").toString();
    page->setProperty("log", QString());
    return log;
  };
  const struct {
    const char* control;
    const char* log;
  } controls[] = {{"button", "button;"},     {"filled", "filled;"},   {"light", "light;"},
                  {"chip", "chip;"},         {"row", "row;"},         {"tile", "tile;"},
                  {"bookTile_7", "material;"}, {"option", "option;"}, {"destination", "destination;"},
                  {"segmentTime_3", "seek;"}, {"leafChip_5", "leaf;"}, {"leafConfirm_6", "confirm;"}};
  for (const auto& c : controls) {
    QQuickItem* control = findItem(page, QString::fromLatin1(c.control));
    ASSERT_NE(control, nullptr) << c.control;
    const bool showsDown = control->property("down").isValid();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
      for (const int repeats : {0, 3}) {
        SCOPED_TRACE(std::string(c.control) + " key " + std::to_string(key) + " repeats " + std::to_string(repeats));
        control->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasActiveFocus());
        pressAndRepeat(screen.window(), key, repeats);
        EXPECT_EQ(takeLog(), QString()) << "acted before the key's release";
        if (showsDown) EXPECT_TRUE(control->property("down").toBool());
        QTest::keyRelease(&screen.window(), key);
        EXPECT_EQ(takeLog(), QString::fromLatin1(c.log));
        if (showsDown) EXPECT_FALSE(control->property("down").toBool());
      }
    }
  }
}

// X sends each repeat of a held key as a release and a press stamped with the same time, which Qt marks
// as repeats only when it finds the press already queued; under load some pairs came unmarked. Return
// held on a button whose click moves the focus on (the quiz's "Submit" to "Next"), with three such
// unmarked pairs: the first button acts once and the next one not at all.
TEST_F(UiKitTest, AHeldReturnWhoseRepeatsQtLeftUnmarkedStillActsOnce) {
  ScreenHarness screen(QStringLiteral("en"));
  QQuickItem* page = screen.showQml(R"(
import QtQuick
import QtQuick.Controls
import Tallowin
Column {
    id: page
    property string log
    Button { id: submit; objectName: "submit"; text: "Submit"; onClicked: { page.log += "submit;"; next.forceActiveFocus() } }
    Button { id: next; objectName: "next"; text: "Next"; onClicked: page.log += "next;" }
}
)");
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  const ActiveWindow active(screen.window());
  ASSERT_TRUE(active.active());
  findItem(page, QStringLiteral("submit"))->forceActiveFocus(Qt::TabFocusReason);
  const auto send = [&](QEvent::Type type, quint64 time) { sendReturn(screen.window(), type, time); };
  send(QEvent::KeyPress, 1000);
  for (const quint64 time : {1660, 1700, 1740}) {
    send(QEvent::KeyRelease, time);
    send(QEvent::KeyPress, time);
  }
  send(QEvent::KeyRelease, 1800);
  EXPECT_EQ(page->property("log").toString(), QStringLiteral("submit;"));
  EXPECT_TRUE(findItem(page, QStringLiteral("next"))->hasActiveFocus());
}

// Presses of Return, none marked as a repeat, each with the time it is stamped with: what counts as a
// repeat depends on the platform. Two quick distinct presses act twice everywhere. A press stamped with
// the scan code and time of the release before it is X's repeat of a held key that Qt left unmarked: on
// the xcb platform it does not act again; on another platform (offscreen, in a child process of this
// test) Qt marks repeats itself and such a press is a press of its own.
TEST(ButtonKeysPlatform, TwoQuickPressesActTwiceAndOnlyXsUnmarkedRepeatsActOnce) {
  const bool child = qEnvironmentVariableIsSet("TALLOWIN_BUTTON_KEYS_CHILD");
  if (!child && !ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
  ASSERT_EQ(x11, !child);
  const struct {
    const char* name;
    std::vector<std::pair<QEvent::Type, quint64>> keys;
    int clicksOnX;
    int clicksElsewhere;
  } cases[] = {
      {"two quick distinct presses",
       {{QEvent::KeyPress, 1000}, {QEvent::KeyRelease, 1060}, {QEvent::KeyPress, 1090}, {QEvent::KeyRelease, 1150}},
       2, 2},
      {"a release and a press of one time",
       {{QEvent::KeyPress, 1000}, {QEvent::KeyRelease, 1660}, {QEvent::KeyPress, 1660}, {QEvent::KeyRelease, 1800}},
       1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenHarness screen(QStringLiteral("en"));
    QQuickItem* page = screen.showQml(R"(
import QtQuick
import QtQuick.Controls
import Tallowin
Column {
    id: page
    property int clicks
    Button { objectName: "submit"; text: "Submit"; onClicked: page.clicks++ }
}
)");
    ASSERT_NE(page, nullptr) << screen.errors().toStdString();
    const ActiveWindow active(screen.window());
    ASSERT_TRUE(active.active());
    findItem(page, QStringLiteral("submit"))->forceActiveFocus(Qt::TabFocusReason);
    for (const auto& [type, time] : c.keys) sendReturn(screen.window(), type, time);
    EXPECT_EQ(page->property("clicks").toInt(), x11 ? c.clicksOnX : c.clicksElsewhere);
  }
  if (child) return;

  // The same on a platform that marks its own repeats, in a child process.
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("TALLOWIN_BUTTON_KEYS_CHILD"), QStringLiteral("1"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ButtonKeysPlatform.TwoQuickPressesActTwiceAndOnlyXsUnmarkedRepeatsActOnce")});
  ASSERT_TRUE(process.waitForFinished(int(scaled(std::chrono::milliseconds(60000)).count())));
  const QString output = QString::fromUtf8(process.readAll());
  EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
}

// Enter or Return on the focused button of each kind of dialog the screens ask for presses that button,
// which shows the focus ring: a confirmation, a text dialog, a message, a sheet and a dialog of a screen's
// own (the course dialog).
TEST_F(UiKitTest, EnterOrReturnPressesTheFocusedButtonOfEveryKindOfDialog) {
  ScreenHarness screen(QStringLiteral("en"));
  ASSERT_NE(screen.showQml("import QtQuick\nItem {}\n"), nullptr) << screen.errors().toStdString();
  const ActiveWindow active(screen.window());
  ASSERT_TRUE(active.active());
  QmlDialogPort port(ScreenHost::instance());
  const Ask confirm = [](QmlDialogPort& dialogs) {
    return askConfirm(dialogs, {.title = QStringLiteral("Reset ability model?"), .body = QStringLiteral("From zero."),
                                .cancelLabel = QStringLiteral("Cancel"), .confirmLabel = QStringLiteral("Reset"),
                                .dismissOnTapOutside = false});
  };
  const Ask text = askText;
  const Ask message = [](QmlDialogPort& dialogs) -> QCoro::Task<Answer> {
    MessageRequest request{.title = QStringLiteral("Saved"), .body = QStringLiteral("In Documents."),
                           .buttonLabel = QStringLiteral("OK")};
    QCoro::Task<void> telling = dialogs.message(std::move(request));
    co_await std::move(telling);
    co_return Answer(QVariant(QStringLiteral("told")));
  };
  const Ask sheet = [](QmlDialogPort& dialogs) -> QCoro::Task<Answer> {
    NamedViewRequest request{.name = QString::fromLatin1(speech_sheet_files::kSpeechModel),
                             .arguments = {{QStringLiteral("engine"), QStringLiteral("senseVoice")}},
                             .dismissible = false};
    QCoro::Task<Answer> asking = dialogs.sheet(std::move(request));
    co_return co_await std::move(asking);
  };
  const Ask dialog = askCourse;
  // What came back: "none" for no answer, else the answer's text.
  const auto describe = [](const Answer& answer) { return answer ? answer->toString() : QStringLiteral("none"); };
  const struct {
    const char* name;
    Ask ask;
    const char* typed;  // typed into the focused field first
    const char* button;
    Qt::Key key;
    const char* answer;
  } cases[] = {
      {"confirm: cancel", confirm, "", "dialogCancel", Qt::Key_Return, "false"},
      {"confirm: confirm", confirm, "", "dialogConfirm", Qt::Key_Enter, "true"},
      {"text: cancel", text, "", "dialogCancel", Qt::Key_Return, "none"},
      {"text: save", text, "", "dialogConfirm", Qt::Key_Enter, "Week 3"},
      {"message", message, "", "dialogButton", Qt::Key_Return, "told"},
      {"sheet: close", sheet, "", "speechModelClose", Qt::Key_Return, "none"},
      {"dialog: cancel", dialog, "", "createCourseCancel", Qt::Key_Return, "none"},
      {"dialog: add", dialog, "Algebra", "createCourseAdd", Qt::Key_Return, "Algebra"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Answer> answer;
    auto flow = [&]() -> QCoro::Task<void> { answer = co_await c.ask(port); };
    auto task = flow();
    QQuickItem* button = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      button = find(screen, QString::fromLatin1(c.button));
      return shown(button) && popupOpened(button);
    }));
    type(screen, QString::fromLatin1(c.typed));
    button->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasActiveFocus());
    waitForFrame(screen.window());
    EXPECT_TRUE(focusRingShown(button));
    QTest::keyClick(&screen.window(), c.key);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(describe(*answer), QString::fromLatin1(c.answer));
    ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QString::fromLatin1(c.button))); }));
  }
}

// Once a dialog, a picker, a menu or a combo box's list starts to close, nothing in it acts: each kind,
// closed by Escape, then a real press and release on its confirming control or an entry while its exit
// transition still shows it, answers as dismissed or chooses nothing.
TEST_F(UiKitTest, AClickDuringAClosingDialogsExitGoesNowhere) {
  ScreenHarness screen(QStringLiteral("en"));
  QQuickItem* page = screen.showQml(R"(
import QtQuick
import QtQuick.Controls
import Tallowin
Column {
    id: page
    width: 640
    property string log
    AppBar {
        width: 640
        title: "Notes"
        menuEntries: [ { value: "rename", label: "Rename", enabled: true },
                       { value: "delete", label: "Delete", enabled: true } ]
        onMenuChosen: value => page.log += value + ";"
    }
    ComboBox {
        objectName: "combo"
        width: 220
        ClosingGuard.active: true
        model: ["English", "Deutsch", "Français"]
        onActivated: index => page.log += "combo " + index + ";"
    }
}
)");
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  const ActiveWindow active(screen.window());
  ASSERT_TRUE(active.active());
  QmlDialogPort port(ScreenHost::instance());
  const Ask confirm = [](QmlDialogPort& dialogs) {
    return askConfirm(dialogs, {.title = QStringLiteral("Delete this class?"), .body = QStringLiteral("And its audio."),
                                .cancelLabel = QStringLiteral("Cancel"), .confirmLabel = QStringLiteral("Delete"),
                                .destructive = true});
  };
  const Ask text = askText;
  const Ask dialog = askCourse;
  const Ask picker = [](QmlDialogPort& dialogs) -> QCoro::Task<Answer> {
    const QVariantList tiles{
        QVariantMap{{QStringLiteral("id"), QStringLiteral("sherpa")}, {QStringLiteral("title"), QStringLiteral("On device")},
                    {QStringLiteral("subtitle"), QString()}, {QStringLiteral("checked"), true}},
        QVariantMap{{QStringLiteral("id"), QStringLiteral("cloud")}, {QStringLiteral("title"), QStringLiteral("Cloud")},
                    {QStringLiteral("subtitle"), QString()}, {QStringLiteral("checked"), false}}};
    NamedViewRequest request{.name = QString::fromLatin1(speech_sheet_files::kEngine),
                             .arguments = {{QStringLiteral("tiles"), tiles}}};
    QCoro::Task<Answer> asking = dialogs.sheet(std::move(request));
    co_return co_await std::move(asking);
  };
  const struct {
    const char* name;
    Ask ask;
    const char* typed;  // typed into the focused field first, so that the confirming control acts
    const char* control;
  } cases[] = {
      {"confirm", confirm, "", "dialogConfirm"},
      {"text", text, "", "dialogConfirm"},
      {"dialog", dialog, "Algebra", "createCourseAdd"},
      {"picker", picker, "", "engineTile_cloud"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Answer> answer;
    auto flow = [&]() -> QCoro::Task<void> { answer = co_await c.ask(port); };
    auto task = flow();
    QQuickItem* control = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      control = find(screen, QString::fromLatin1(c.control));
      return shown(control) && popupOpened(control);
    }));
    type(screen, QString::fromLatin1(c.typed));
    waitForFrame(screen.window());
    const QPoint at = pointOn(control);
    QTest::keyClick(&screen.window(), Qt::Key_Escape);
    // The exit transition runs: the popup still shows the control under the pointer.
    ASSERT_TRUE(shown(control) && !popupOpened(control)) << "the popup closed before the click";
    QTest::mouseClick(&screen.window(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value()) << answer->value().toString().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QString::fromLatin1(c.control))); }));
  }

  // A menu (the bar's) and a combo box's list, closed by Escape, then a click on an entry while the list
  // fades: nothing is chosen.
  // The combo box's entry at `index`, once its list shows.
  const auto comboEntry = [&](int index) -> QQuickItem* {
    auto* popup = find(screen, QStringLiteral("combo"))->property("popup").value<QObject*>();
    auto* list = popup == nullptr ? nullptr : popup->property("contentItem").value<QQuickItem*>();
    QQuickItem* entry = nullptr;
    if (list != nullptr) QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, index));
    return entry;
  };
  const struct {
    const char* name;
    const char* opener;
    std::function<QQuickItem*()> entry;
  } lists[] = {
      {"menu", "appBarMenu", [&] { return find(screen, QStringLiteral("menu_delete")); }},
      {"combo box", "combo", [&] { return comboEntry(2); }},
  };
  for (const auto& l : lists) {
    SCOPED_TRACE(l.name);
    page->setProperty("log", QString());
    clickItem(screen.window(), find(screen, QString::fromLatin1(l.opener)));
    QQuickItem* entry = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      entry = l.entry();
      return shown(entry) && popupOpened(entry);
    }));
    waitForStill(screen.window(), entry);
    const QPoint at = pointOn(entry);
    QTest::keyClick(&screen.window(), Qt::Key_Escape);
    ASSERT_TRUE(shown(entry) && !popupOpened(entry)) << "the list closed before the click";
    QTest::mouseClick(&screen.window(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(waitUntil([&] { return !shown(l.entry()); }));
    settle();
    EXPECT_EQ(page->property("log").toString(), QString());
  }
}

// The quiz scope sheet of a course without questions lays out its note without a binding loop.
TEST_F(UiKitTest, TheQuizScopeSheetsEmptyNoteLaysOutWithoutALoop) {
  ScreenHarness screen(QStringLiteral("en"));
  LogCapture log;
  ASSERT_NE(screen.showQml("import QtQuick\nimport Tallowin\nQuizScopeSheet { arguments: ({ courseId: 424242 }) }\n"),
            nullptr)
      << screen.errors().toStdString();
  ASSERT_NE(waitFor(screen, QStringLiteral("scopeEmpty")), nullptr);
  settle();
  const QStringList loops = log.warnings().filter(QStringLiteral("Binding loop"));
  EXPECT_TRUE(loops.isEmpty()) << loops.join('\n').toStdString();
}

// The light row's paddings keep their sides in a mirrored layout, as a control's do: there the leading
// item stands `rightPadding` from the right edge and the trailing one `leftPadding` from the left.
TEST_F(UiKitTest, TheLightRowsPaddingsKeepTheirSidesWhenMirrored) {
  ScreenHarness screen(QStringLiteral("en"));
  QQuickItem* page = screen.showQml(R"(
import QtQuick
import Tallowin
Column {
    width: 400
    component PaddedRow: LightTileRow {
        width: 400; title: "Algebra"; leftPadding: 12; rightPadding: 20
        leading: Rectangle { objectName: "lead"; implicitWidth: 24; implicitHeight: 24 }
        trailing: Rectangle { objectName: "trail"; implicitWidth: 30; implicitHeight: 24 }
    }
    PaddedRow { objectName: "leftToRight" }
    PaddedRow { objectName: "mirrored"; LayoutMirroring.enabled: true; LayoutMirroring.childrenInherit: true }
}
)");
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  const struct {
    const char* row;
    qreal leadLeft;
    qreal trailLeft;
  } cases[] = {{"leftToRight", 12, 400 - 20 - 30}, {"mirrored", 400 - 20 - 24, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    QQuickItem* row = findItem(page, QString::fromLatin1(c.row));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(findItem(row, QStringLiteral("lead"))->mapToItem(row, QPointF()).x(), c.leadLeft);
    EXPECT_EQ(findItem(row, QStringLiteral("trail"))->mapToItem(row, QPointF()).x(), c.trailLeft);
  }
}

// A button's tip: it stays away while the menu the button opened is open, and after it until the pointer
// has left and come back; a click where a tip shows reaches the control under it. The points clicked lie
// just under the bar's menu button, where its tip shows (there is no room above it); the pointer is not
// moved there first, as a quick hand does not give the tip time to go.
TEST_F(UiKitTest, AButtonsTipKeepsOffItsMenuAndTakesNoClick) {
  ScreenHarness screen(QStringLiteral("en"));
  QQuickItem* page = screen.showQml(R"(
import QtQuick
import QtQuick.Controls
import Tallowin
Item {
    id: root
    property int renamed: 0
    property int underClicks: 0
    AppBar {
        width: root.width
        title: "Notes"
        menuEntries: [ { value: "rename", label: "Rename", enabled: true } ]
        onMenuChosen: root.renamed++
    }
    Button {
        objectName: "under"
        x: root.width - width
        y: 56
        width: 320
        height: 96
        text: "Under"
        onClicked: root.underClicks++
    }
}
)");
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  QQuickItem* menuButton = findItem(page, QStringLiteral("appBarMenu"));
  ASSERT_NE(menuButton, nullptr);
  const auto settle = [](int ms) { waitUntil([] { return false; }, std::chrono::milliseconds(ms)); };
  const auto tipShown = [&] { return shown(findInScene(screen.window(), QStringLiteral("hoverTip"))); };
  const int underButtonX = pointOn(menuButton).x();

  // Resting on the button shows its tip.
  waitForFrame(screen.window());
  // Under load the first move can reach the scene before the button is laid out there: the pointer is
  // moved onto it again until the button takes the hover, as a real pointer keeps moving.
  ASSERT_TRUE(waitUntil([&] {
    QTest::mouseMove(&screen.window(), pointOn(menuButton));
    return menuButton->property("hovered").toBool();
  }, std::chrono::milliseconds(5000)));
  EXPECT_TRUE(waitUntil([&] { return tipShown(); }, std::chrono::milliseconds(4000)));

  // The menu opens and the tip goes; the menu's first entry takes a click on its part under the button.
  QTest::mouseClick(&screen.window(), Qt::LeftButton, Qt::NoModifier, pointOn(menuButton));
  QQuickItem* rename = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    rename = find(screen, QStringLiteral("menu_rename"));
    return shown(rename);
  }));
  settle(1000);
  EXPECT_FALSE(tipShown());
  QTest::mouseClick(&screen.window(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(underButtonX, int(rename->mapToScene(QPointF(0, 8)).y())));
  EXPECT_TRUE(waitUntil([&] { return page->property("renamed").toInt() == 1; }));
  ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("menu_rename"))); }));

  // Opened and closed with Escape, the pointer still on the button: no tip comes back, and a click just
  // under the button reaches the control there.
  QTest::mouseClick(&screen.window(), Qt::LeftButton, Qt::NoModifier, pointOn(menuButton));
  ASSERT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("menu_rename"))); }));
  settle(300);
  QTest::keyClick(&screen.window(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("menu_rename"))); }));
  settle(1000);
  EXPECT_FALSE(tipShown());
  QTest::mouseClick(&screen.window(), Qt::LeftButton, Qt::NoModifier, QPoint(underButtonX, 66));
  EXPECT_TRUE(waitUntil([&] { return page->property("underClicks").toInt() == 1; }));

  // Left and come back, the pointer brings the tip again; a click on the tip reaches the control under it.
  QTest::mouseMove(&screen.window(), QPoint(40, 400));
  settle(100);
  QTest::mouseMove(&screen.window(), pointOn(menuButton));
  ASSERT_TRUE(waitUntil([&] { return tipShown(); }, std::chrono::milliseconds(2000)));
  QQuickItem* tip = findInScene(screen.window(), QStringLiteral("hoverTip"));
  QQuickItem* under = findItem(page, QStringLiteral("under"));
  const QPoint onTip = pointOn(tip);
  ASSERT_TRUE(under->contains(under->mapFromScene(onTip)));
  QTest::mouseClick(&screen.window(), Qt::LeftButton, Qt::NoModifier, onTip);
  EXPECT_TRUE(waitUntil([&] { return page->property("underClicks").toInt() == 2; }));
}

// Menu entries from data: the bar names each entry's item after its value, reports the chosen value (a
// disabled entry reports nothing), keeps the items while a new list holds the same entries and makes
// them anew when one changed; with no entries the menu button goes.
TEST_F(UiKitTest, AMenuFromDataReportsTheChosenEntryAndKeepsItsItemsWhileUnchanged) {
  ScreenHarness screen(QStringLiteral("en"));
  QQuickItem* page = screen.showQml(R"(
import QtQuick
import Tallowin
Item {
    id: root
    property string chosen
    property var entries: [ { value: "rename", label: "Rename", enabled: true },
                            { value: "delete", label: "Delete", enabled: false } ]
    AppBar {
        objectName: "bar"
        width: root.width
        title: "Notes"
        menuEntries: root.entries
        onMenuChosen: value => root.chosen += value + ";"
    }
}
)");
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  QQuickItem* menuButton = findItem(page, QStringLiteral("appBarMenu"));
  ASSERT_NE(menuButton, nullptr);
  ASSERT_TRUE(waitUntil([&] { return menuButton->isVisible(); }));
  const auto openMenu = [&] {
    clickItem(screen.window(), menuButton);
    return waitUntil([&] { return shown(find(screen, QStringLiteral("menu_rename"))); });
  };
  const auto closed = [&] { return waitUntil([&] { return !shown(find(screen, QStringLiteral("menu_rename"))); }); };

  ASSERT_TRUE(openMenu());
  QPointer<QQuickItem> rename = find(screen, QStringLiteral("menu_rename"));
  QQuickItem* remove = find(screen, QStringLiteral("menu_delete"));
  ASSERT_NE(remove, nullptr);
  EXPECT_EQ(rename->property("text").toString(), QStringLiteral("Rename"));
  EXPECT_LT(rename->mapToScene(QPointF()).y(), remove->mapToScene(QPointF()).y());
  EXPECT_FALSE(remove->isEnabled());
  clickItem(screen.window(), remove);
  waitForFrame(screen.window());
  clickItem(screen.window(), rename);
  ASSERT_TRUE(closed());
  EXPECT_EQ(page->property("chosen").toString(), QStringLiteral("rename;"));

  // A new list with the same entries (only a key the bar does not read differs) keeps the items; a changed
  // label makes them anew. (A closed menu's items are out of the scene: the item is followed through a
  // guarded pointer.)
  page->setProperty("entries", QVariantList{QVariantMap{{"value", "rename"}, {"label", "Rename"}, {"enabled", true},
                                                        {"revision", 2}},
                                            QVariantMap{{"value", "delete"}, {"label", "Delete"}, {"enabled", false}}});
  waitForFrame(screen.window());
  waitForFrame(screen.window());
  settle(std::chrono::milliseconds(100));
  EXPECT_FALSE(rename.isNull());
  page->setProperty("entries", QVariantList{QVariantMap{{"value", "rename"}, {"label", "Rename…"}, {"enabled", true}}});
  EXPECT_TRUE(waitUntil([&] { return rename.isNull(); }));
  ASSERT_TRUE(openMenu());
  EXPECT_EQ(find(screen, QStringLiteral("menu_rename"))->property("text").toString(), QStringLiteral("Rename…"));
  EXPECT_FALSE(shown(find(screen, QStringLiteral("menu_delete"))));
  QTest::keyClick(&screen.window(), Qt::Key_Escape);
  ASSERT_TRUE(closed());

  page->setProperty("entries", QVariantList{});
  EXPECT_TRUE(waitUntil([&] { return !menuButton->isVisible(); }));
}

// An inbox that holds one recording already imported elsewhere.
class OneRecordingInbox final : public SharedAudioImporter {
 public:
  QCoro::Task<std::optional<qint64>> importAudioFile(QString, QString) override { co_return std::nullopt; }
  QCoro::Task<std::vector<qint64>> importInboxAudioFiles() override {
    ++calls;
    co_return std::vector<qint64>{5};
  }
  int calls = 0;
};

TEST_F(UiKitTest, AfterItsFirstFrameTheShellImportsAndOpensTheLecture) {
  auto inbox = std::make_shared<OneRecordingInbox>();
  ScreenHarness screen(QStringLiteral("en"),
                       {sharedAudioImporterProvider.overrideWithValue(std::shared_ptr<SharedAudioImporter>(inbox))},
                       ScreenHarness::Ports::real);
  QQuickItem* root = screen.showRootView();
  ASSERT_NE(root, nullptr);
  const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);
  ASSERT_TRUE(waitUntil([&] { return router->location() == QLatin1String("/lectures/5"); })) << router->location().toStdString();
  EXPECT_EQ(inbox->calls, 1);
  QQuickItem* text = find(screen, QStringLiteral("snackText"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->property("text").toString(), l10n::tr().importedFromOtherApp(1));
  EXPECT_TRUE(shown(find(screen, QStringLiteral("snackBar"))));
}

}  // namespace
