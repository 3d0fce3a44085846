// The workflow guide, the task list, the rename dialog and the cloud-transcription barrier under Xvfb with
// real mouse and key events, saved as screenshots in English, Arabic (mirrored) and Traditional Chinese.

#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "features/lecture/providers/cloud_stt_busy.h"
#include "features/lecture/widgets/task_assignment_rows.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "shared/dialogs/rename_recording_dialog.h"
#include "shared/ports/qml_dialog_port.h"
#include "shared/ports/screen_host.h"
#include "shared/screen/page_view_context.h"

#include "support/await.h"
#include "support/quick_find.h"
#include "support/screen_harness.h"
#include "support/screen_input.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQuickItem>
#include <QTest>

#include <functional>

using namespace test_support;

namespace {

// The per-language tests loop over these tags. Only "ar" is treated as mirrored, by a comparison
// in TheGuideInEveryLanguage, so another right-to-left tag added here needs that comparison
// widened.
const QString kLanguages[] = {QStringLiteral("en"), QStringLiteral("ar"), QStringLiteral("zh-Hant")};

// Base of all tests here, including the barrier tests, which derive from it and so inherit the
// rendering check.
class LectureWidgetsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the bodies can create a ScreenHarness
    // without asking again whether rendering is possible.
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  }

  // Works in scene coordinates, so that items with different parents can be compared with each
  // other.
  static QPointF centreOf(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }
};

// ---- the workflow guide ----

const char kGuidePage[] = R"(
import QtQuick
import Tallowin
Item {
    property alias guide: guide
    property string log
    LectureWorkflowGuide {
        id: guide
        x: 24
        y: 24
        width: 620
        outputLanguageTag: "en"
        onTranscribeRequested: parent.log += "transcribe;"
        onSkipRequested: parent.log += "skip;"
        onGenerateRequested: parent.log += "generate;"
        onAddExamPointRequested: parent.log += "add;"
        onOutputLanguageChosen: tag => parent.log += "language " + tag + ";"
    }
}
)";

// One page goes through four stages: step 1 current, step 2 current, generation running, rows
// folded. The page's signal handlers append a word each to its log, so one string shows which
// actions ran and in what order.
TEST_F(LectureWidgetsScreenTest, TheGuideRunsTheActionsOfItsRowsAndNoneWhileAStepRuns) {
  ScreenHarness screen(QStringLiteral("en"));
  QQuickItem* page = screen.showQml(kGuidePage);
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  auto* guide = page->property("guide").value<QQuickItem*>();
  ASSERT_NE(guide, nullptr);
  // Reads and clears in one go, so each expectation covers only the input since the previous one.
  const auto takeLog = [&] {
    const QString log = page->property("log").toString();
    page->setProperty("log", QString());
    return log;
  };

  // A new recording with audio and a transcript: step 1 is current.
  guide->setProperty("audioAvailable", true);
  guide->setProperty("transcriptPresent", true);
  // Gives the rows time to follow the new properties before they are looked up and clicked.
  settle(std::chrono::milliseconds(150));
  EXPECT_FALSE(shown(find(screen, QStringLiteral("workflowAction_generate")))) << "step 2 is pending";
  clickItem(screen.window(), find(screen, QStringLiteral("workflowAction_whisper")));
  clickItem(screen.window(), find(screen, QStringLiteral("workflowSkip")));
  EXPECT_EQ(takeLog(), QStringLiteral("transcribe;skip;"));

  // Skipped: step 2 is current, step 1 offers Redo.
  guide->setProperty("whisperSkipped", true);
  settle(std::chrono::milliseconds(150));
  EXPECT_FALSE(shown(find(screen, QStringLiteral("workflowAction_whisper"))));
  // Redo raises the same signal as the step's own button, so the log below begins with
  // "transcribe;" although that button is hidden now.
  clickItem(screen.window(), find(screen, QStringLiteral("workflowRedo_whisper")));
  clickItem(screen.window(), find(screen, QStringLiteral("workflowAction_generate")));
  clickItem(screen.window(), find(screen, QStringLiteral("workflowAddExamPoint")));
  QQuickItem* language = find(screen, QStringLiteral("workflowLanguage"));
  ASSERT_NE(language, nullptr);
  EXPECT_EQ(language->property("displayText").toString(), QStringLiteral("English"));
  // The key press goes to the item with the focus, so the drop-down must have it first. It starts
  // at "en", and one step down reports "language ar;".
  language->forceActiveFocus();
  QTest::keyClick(&screen.window(), Qt::Key_Down);  // the next language in table order
  EXPECT_EQ(takeLog(), QStringLiteral("transcribe;generate;add;language ar;"));

  // The generation runs: its button shows the spinner and the busy text; nothing but the header reacts.
  guide->setProperty("busyStep", QStringLiteral("generate"));
  guide->setProperty("busyLabel", QStringLiteral("Generating summary…"));
  settle(std::chrono::milliseconds(150));
  QQuickItem* action = find(screen, QStringLiteral("workflowAction_generate"));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->property("text").toString(), QStringLiteral("Generating summary…"));
  EXPECT_TRUE(shown(findItem(action, QStringLiteral("filledButtonSpinner"))));
  // Each item is checked twice: it must report itself disabled, and a real click on it must leave
  // the log empty, which is verified once after the loop.
  for (const char* name : {"workflowAction_generate", "workflowRedo_whisper", "workflowAddExamPoint", "workflowLanguage"}) {
    SCOPED_TRACE(name);
    QQuickItem* item = find(screen, QString::fromLatin1(name));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isEnabled());
    clickItem(screen.window(), item);
  }
  EXPECT_EQ(takeLog(), QString());

  // The header folds the rows away and brings them back, by mouse and by keyboard.
  QQuickItem* header = find(screen, QStringLiteral("workflowHeader"));
  clickItem(screen.window(), header);
  // Polled, because the rows need not be gone right after the click.
  ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("workflowAction_generate"))); }));
  EXPECT_FALSE(guide->property("expanded").toBool());
  // With the focus on the header, Space has to do what the click did, this time unfolding the
  // rows.
  header->forceActiveFocus();
  QTest::keyClick(&screen.window(), Qt::Key_Space);
  EXPECT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("workflowAction_generate"))); }));
}

TEST_F(LectureWidgetsScreenTest, TheGuideInEveryLanguage) {
  for (const QString& languageTag : kLanguages) {
    SCOPED_TRACE(languageTag.toStdString());
    // A new harness for each language, so no guide state from the previous pass carries over.
    ScreenHarness screen(languageTag);
    QQuickItem* page = screen.showQml(kGuidePage);
    ASSERT_NE(page, nullptr) << screen.errors().toStdString();
    auto* guide = page->property("guide").value<QQuickItem*>();
    guide->setProperty("audioAvailable", true);
    guide->setProperty("transcriptPresent", true);
    settle(std::chrono::milliseconds(150));
    screen.screenshot(QStringLiteral("workflow-guide-step1"));

    // The badges lead the rows and the chevron ends the header: on the right in Arabic.
    const bool rightToLeft = languageTag == QLatin1String("ar");
    // The guide starts at x 24 and is 620 wide, so with the page at the scene's origin the middle
    // is 24 + 310 = 334.
    const qreal middle = guide->mapToScene(QPointF(guide->width() / 2, 0)).x();
    QQuickItem* badge = find(screen, QStringLiteral("workflowBadge_whisper"));
    QQuickItem* chevron = find(screen, QStringLiteral("workflowChevron"));
    ASSERT_TRUE(badge != nullptr && chevron != nullptr);
    // Comparing the two booleans covers both directions: in Arabic the badge must lie right of the
    // middle, in the other languages it must not. The chevron is checked the opposite way round.
    EXPECT_EQ(centreOf(badge).x() > middle, rightToLeft);
    EXPECT_EQ(centreOf(chevron).x() < middle, rightToLeft);

    guide->setProperty("whisperSkipped", true);
    // No busyLabel is set here, unlike in the action test, so this picture shows a running step
    // without a label of its own.
    guide->setProperty("busyStep", QStringLiteral("generate"));
    settle(std::chrono::milliseconds(150));
    screen.screenshot(QStringLiteral("workflow-guide-generating"));

    // An empty step ends the run. The skip set above still counts and is needed, because a summary
    // alone does not settle step 1 and the guide would not be done.
    guide->setProperty("busyStep", QString());
    guide->setProperty("summaryPresent", true);
    guide->setProperty("expanded", false);
    settle(std::chrono::milliseconds(150));
    EXPECT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("workflowBadge_whisper"))); }));
    screen.screenshot(QStringLiteral("workflow-guide-done-collapsed"));
  }
}

// ---- the task list ----

TEST_F(LectureWidgetsScreenTest, TheTaskListInEveryLanguage) {
  // The two tasks cover the variants of a card: the first has an assignee, markup in its text and
  // a due date; the second has an empty assignee and no due date. Neither depends on the language,
  // so they are built once for all passes.
  const LectureSummaryResult withTasks(LectureSummaryResult::Fields{
      .taskAssignments = {TaskAssignment(QStringLiteral("Group B"), QStringLiteral("Present the <b>memory</b> study"),
                                         QStringLiteral("Friday")),
                          TaskAssignment(QString(), QStringLiteral("Read chapter 4 and note three questions"))},
      .hasTaskAssignments = true});
  for (const QString& languageTag : kLanguages) {
    SCOPED_TRACE(languageTag.toStdString());
    ScreenHarness screen(languageTag);
    QQuickItem* page = screen.showQml(R"(
import QtQuick
import QtQuick.Layouts
import Tallowin
Item {
    property alias tasks: tasks
    property alias empty: empty
    ColumnLayout {
        x: 24
        y: 24
        width: 520
        spacing: 24
        TaskAssignmentList { id: tasks; Layout.fillWidth: true }
        TaskAssignmentList { id: empty; Layout.fillWidth: true }
    }
}
)");
    ASSERT_NE(page, nullptr) << screen.errors().toStdString();
    page->property("tasks").value<QObject*>()->setProperty("tasks", taskRowsValue(taskRows(withTasks)));
    // A default-constructed result has no tasks, so the second list puts the empty state into the
    // same screenshot.
    page->property("empty").value<QObject*>()->setProperty("tasks", taskRowsValue(taskRows(LectureSummaryResult())));
    settle(std::chrono::milliseconds(150));

    // The cards come a frame or more after the tasks.
    ASSERT_TRUE(waitUntil([&] { return find(screen, QStringLiteral("taskCard_1")) != nullptr; }));
    QQuickItem* first = find(screen, QStringLiteral("taskCard_0"));
    ASSERT_NE(first, nullptr);
    QQuickItem* text = findItem(first, QStringLiteral("taskText"));
    // Model text stays text: the markup is shown, not applied.
    EXPECT_EQ(text->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_TRUE(shown(findItem(first, QStringLiteral("taskDue"))));
    // The second task was built without a due date, so its card must hide that line.
    EXPECT_FALSE(shown(findItem(find(screen, QStringLiteral("taskCard_1")), QStringLiteral("taskDue"))));
    // An empty assignee is shown as the whole class. The expected text is read inside the loop,
    // while the harness of this language is alive.
    EXPECT_EQ(findItem(find(screen, QStringLiteral("taskCard_1")), QStringLiteral("taskAssignee"))->property("text"),
              l10n::tr().taskWholeClass());
    screen.screenshot(QStringLiteral("task-list"));
  }
}

// ---- the rename dialog on the window's dialog host ----

TEST_F(LectureWidgetsScreenTest, TheRenameDialogNamesItsFieldAboveIt) {
  for (const QString& languageTag : kLanguages) {
    SCOPED_TRACE(languageTag.toStdString());
    ScreenHarness screen(languageTag);
    // The page can stay empty, because the dialog opens on the window's dialog host and not inside
    // the page.
    ASSERT_NE(screen.showQml("import QtQuick\nItem {}\n"), nullptr) << screen.errors().toStdString();
    // Navigation and snack messages go to recording doubles; only the dialog port is the real one,
    // as the dialog is what is tested.
    PageViewContext view(ScreenPorts{std::make_shared<RecordingNavPort>(), std::make_shared<RecordingSnackPort>(),
                                     std::make_shared<QmlDialogPort>(ScreenHost::instance())},
                         screen.container().read(preferenceStoreProvider));
    // The outer optional tells whether the dialog has finished, the inner one is its result. While
    // the dialog is open the outer one is empty, which is what the wait further down relies on.
    std::optional<std::optional<QString>> answer;
    // Each task is made in a statement of its own before it is awaited (docs/toolchain-notes.md).
    auto flow = [&]() -> QCoro::Task<void> {
      QCoro::Task<std::optional<QString>> dialog = showRenameRecordingDialog(view, QStringLiteral("Week 3"));
      answer = co_await std::move(dialog);
    };
    // A QCoro::Task starts at once, so this call already runs up to the point where the dialog
    // waits for the user. The coroutine reaches answer and view through the captures of flow, so
    // flow has to stay alive until it ends.
    auto task = flow();

    QQuickItem* field = nullptr;
    // Waits for the focus as well as for the field, because the keys typed later go to whichever
    // item has it.
    ASSERT_TRUE(waitUntil([&] {
      field = find(screen, QStringLiteral("textInputField"));
      return field != nullptr && field->hasActiveFocus();
    }));
    QQuickItem* label = find(screen, QStringLiteral("textInputLabel"));
    ASSERT_TRUE(shown(label));
    EXPECT_EQ(label->property("text").toString(), l10n::tr().recordingName());
    // Scene y grows downwards, so the label's bottom edge must not lie below the field's top edge.
    EXPECT_LE(label->mapToScene(QPointF(0, label->height())).y(), field->mapToScene(QPointF()).y());
    // The field opens with "Week 3", which is 6 characters, so the counter reads 6/80 before
    // anything is typed.
    EXPECT_EQ(find(screen, QStringLiteral("textInputCounter"))->property("text").toString(), QStringLiteral("6/80"));
    settle(std::chrono::milliseconds(300));  // the opening transition
    screen.screenshot(QStringLiteral("rename-recording"));

    // The result must be exactly "Week 4". So the typed text has to replace the "Week 3" already
    // there instead of being appended to it, and the spaces at both ends have to be trimmed.
    for (const QChar c : QStringLiteral(" Week 4 ")) QTest::keyClick(&screen.window(), c.toLatin1());
    QTest::keyClick(&screen.window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::optional<QString>(QStringLiteral("Week 4")));
  }
}

// ---- the cloud-transcription barrier over the whole application ----

class CloudSttBarrierTest : public LectureWidgetsScreenTest {
 protected:
  // Searches the whole object tree below the root by object name and gives null when there is no
  // match, so callers assert on the result.
  static QObject* barrierOf(QQuickItem* root) { return root->findChild<QObject*>(QStringLiteral("cloudSttBarrier")); }
  // Changes the provider and then waits until the popup has followed. While it opens or closes,
  // opened and visible can disagree, so both must match before the caller goes on. The function
  // returns void because ASSERT_TRUE requires that.
  void setBusy(ScreenHarness& screen, QObject* barrier, bool busy) {
    screen.container().read(cloudSttBusyProvider.notifier)->set(busy);
    ASSERT_TRUE(waitUntil([&] { return barrier->property("opened").toBool() == busy && barrier->property("visible").toBool() == busy; }));
  }
};

// Each part sets up something that would react, raises the barrier, sends input and checks that
// nothing changed. The last part lowers the barrier and expects the same kinds of input to work on
// the first try.
TEST_F(CloudSttBarrierTest, WhileBusyNothingBeneathReactsAfterwardsOneClickDoes) {
  ScreenHarness screen(QStringLiteral("en"), {}, ScreenHarness::Ports::real);
  QQuickItem* root = screen.showRootView();
  ASSERT_NE(root, nullptr);
  // Comes from the screen's own container, so its location is that of the application being shown.
  const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);
  QObject* barrier = barrierOf(root);
  ASSERT_NE(barrier, nullptr);
  EXPECT_FALSE(barrier->property("visible").toBool());

  // A button on the tab page, which works while the barrier is down.
  QQuickItem* body = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    body = find(screen, QStringLiteral("page_TodayPage"));
    return body != nullptr;
  }));
  // The button is built by the screen's engine and counts its own taps, so a click that gets
  // through shows up as a number without depending on what the page itself offers.
  QQmlComponent buttonComponent(&screen.engine());
  buttonComponent.setData("import QtQuick.Controls\n"
                          "Button { objectName: \"pageButton\"; x: 40; y: 120; text: \"Tap\"; property int taps: 0; "
                          "onClicked: taps++ }\n",
                          QUrl());
  // The pointer owns the button, since setParentItem sets only the visual parent. It is declared
  // after screen and is therefore destroyed before it.
  std::unique_ptr<QObject> buttonObject(buttonComponent.create());
  auto* button = qobject_cast<QQuickItem*>(buttonObject.get());
  ASSERT_NE(button, nullptr) << buttonComponent.errorString().toStdString();
  button->setParentItem(body);
  settle(std::chrono::milliseconds(150));
  // Proves first that a click at this place does reach the button. Without that, the unchanged
  // count under the barrier would show nothing.
  clickItem(screen.window(), button);
  ASSERT_EQ(button->property("taps").toInt(), 1);

  // Busy: the page's button, the tab bar and the keyboard do nothing, even for the button that had the
  // focus when the barrier came.
  button->forceActiveFocus();
  setBusy(screen, barrier, true);
  clickItem(screen.window(), button);
  clickItem(screen.window(), find(screen, QStringLiteral("tab_LecturesPage")));
  // Space and Return try the item that has the focus. Tab and Backtab then try to move the focus
  // to something beneath, each followed by a Space that would press it.
  for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Space, Qt::Key_Backtab, Qt::Key_Space}) {
    QTest::keyClick(&screen.window(), key);
  }
  // That nothing happens cannot be waited for, so a late reaction gets a fixed time to appear
  // before the checks.
  settle(std::chrono::milliseconds(150));
  // Still the one tap from before the barrier; the location below shows that the tab did not
  // change either.
  EXPECT_EQ(button->property("taps").toInt(), 1);
  EXPECT_EQ(router->location(), QStringLiteral("/"));
  setBusy(screen, barrier, false);

  // The app bar of a pushed page (the lecture page).
  router->push(QStringLiteral("/lectures/5"));
  QQuickItem* back = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    back = find(screen, QStringLiteral("appBarBack"));
    return shown(back);
  }));
  // The page has to be at rest before the click, or an unchanged location could be due to the
  // transition and not to the barrier.
  ASSERT_TRUE(stackSettles(screen));  // the push transition
  setBusy(screen, barrier, true);
  clickItem(screen.window(), back);
  settle(std::chrono::milliseconds(150));
  EXPECT_EQ(router->location(), QStringLiteral("/lectures/5"));

  // A confirmation opened before the barrier, and one opened while it is shown, cannot be answered, by
  // mouse or by Escape.
  setBusy(screen, barrier, false);
  // Uses the same screen host as the application, so its dialogs open in the window that the
  // barrier covers.
  QmlDialogPort dialogs(ScreenHost::instance());
  // One slot for each dialog. The outer optional stays empty until the dialog is answered, the
  // inner one holds the answer.
  std::optional<std::optional<bool>> answers[2];
  // The index is a parameter and so is copied into the coroutine, which lets two runs wait side by
  // side. The dialog port and the answers are captured by reference and must outlive both tasks.
  auto ask = [&](int which) -> QCoro::Task<void> {
    QCoro::Task<std::optional<bool>> confirmation =
        dialogs.confirm({.title = QStringLiteral("Delete lecture?"), .body = QStringLiteral("Gone for good."),
                         .cancelLabel = QStringLiteral("Cancel"), .confirmLabel = QStringLiteral("Delete")});
    answers[which] = co_await std::move(confirmation);
  };
  // Counts open confirmations by their visible confirm buttons, one for each dialog. A lookup by
  // name gives a single item and could not tell one dialog from two.
  const auto openDialogs = [&] {
    int open = 0;
    // A std::function, because the lambda has to call itself for the child items.
    const std::function<void(QQuickItem*)> count = [&](QQuickItem* item) {
      if (item->objectName() == QLatin1String("dialogConfirm") && item->isVisible()) ++open;
      for (QQuickItem* child : item->childItems()) count(child);
    };
    // Starts one level above the content item when it has a parent, so that items beside the
    // content item are counted too.
    count(screen.window().contentItem()->parentItem() ? screen.window().contentItem()->parentItem()
                                                      : screen.window().contentItem());
    return open;
  };
  // The task is kept in a variable while the dialog is open; its coroutine writes the answer only
  // when the dialog closes.
  auto before = ask(0);
  ASSERT_TRUE(waitUntil([&] { return openDialogs() == 1; }));
  settle(std::chrono::milliseconds(300));  // the opening transition
  setBusy(screen, barrier, true);
  auto during = ask(1);
  // The barrier does not stop a dialog from opening, so the count must reach 2. It only has to
  // keep the dialog from being answered.
  ASSERT_TRUE(waitUntil([&] { return openDialogs() == 2; }));
  settle(std::chrono::milliseconds(300));
  clickItem(screen.window(), find(screen, QStringLiteral("dialogConfirm")));
  clickItem(screen.window(), find(screen, QStringLiteral("dialogCancel")));
  QTest::keyClick(&screen.window(), Qt::Key_Escape);
  settle(std::chrono::milliseconds(300));
  // Neither slot may be filled and both dialogs must still be there, so a dialog that closed and
  // one that answered are both caught.
  EXPECT_FALSE(answers[0].has_value());
  EXPECT_FALSE(answers[1].has_value());
  EXPECT_EQ(openDialogs(), 2);

  // Afterwards the dialogs answer, the app bar goes back and one click switches the tab.
  setBusy(screen, barrier, false);
  // Closes one dialog in each pass, so the count goes from 2 to 1 - 0 = 1 and then to 1 - 1 = 0.
  // The pause before each click lets the previous transition finish.
  for (int dialog = 0; dialog < 2; ++dialog) {
    settle(std::chrono::milliseconds(300));
    clickItem(screen.window(), find(screen, QStringLiteral("dialogCancel")));
    ASSERT_TRUE(waitUntil([&] { return openDialogs() == 1 - dialog; }));
  }
  ASSERT_TRUE(waitUntil([&] { return answers[0].has_value() && answers[1].has_value(); }));
  // Cancel must give an explicit false. An empty inner optional would fail here.
  EXPECT_EQ(*answers[0], std::optional<bool>(false));
  EXPECT_EQ(*answers[1], std::optional<bool>(false));
  // Waits until the dialog's items are gone from the window and not just hidden, so that the next
  // click is meant for the app bar alone.
  ASSERT_TRUE(waitUntil([&] { return find(screen, QStringLiteral("dialogConfirm")) == nullptr; }));
  clickItem(screen.window(), find(screen, QStringLiteral("appBarBack")));
  // The lecture page was pushed on top of the tab page, so going back leads to "/" and not to the
  // list of lectures.
  ASSERT_TRUE(waitUntil([&] { return router->location() == QLatin1String("/"); }));
  settle(std::chrono::milliseconds(400));  // the pop transition
  clickItem(screen.window(), find(screen, QStringLiteral("tab_LecturesPage")));
  // There was just one click on the tab, so a first click swallowed after the barrier would make
  // this wait fail. The message then shows where the router stands.
  EXPECT_TRUE(waitUntil([&] { return router->location() == QLatin1String("/lectures"); })) << router->location().toStdString();
}

TEST_F(CloudSttBarrierTest, TheBarrierInEveryLanguage) {
  for (const QString& languageTag : kLanguages) {
    SCOPED_TRACE(languageTag.toStdString());
    // Starts the whole application anew for each language, since the barrier belongs to the root
    // view and not to a page.
    ScreenHarness screen(languageTag, {}, ScreenHarness::Ports::real);
    QQuickItem* root = screen.showRootView();
    ASSERT_NE(root, nullptr);
    QObject* barrier = barrierOf(root);
    ASSERT_NE(barrier, nullptr);
    setBusy(screen, barrier, true);
    // setBusy has already waited for the barrier to open; this extra time lets the picture come to
    // rest before it is taken.
    settle(std::chrono::milliseconds(300));
    screen.screenshot(QStringLiteral("cloud-barrier"));
  }
}

}  // namespace
