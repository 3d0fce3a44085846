// The live transcript list, the segment actions, the level bars and the segment dialogs on screen under
// Xvfb, with real mouse and key input, in English, Arabic (mirrored) and Traditional Chinese. The dialogs
// run on the window's real dialog host. Screenshots go to build/screenshots/.

#include "features/recording/widgets/live_transcript_feed.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "shared/dialogs/segment_actions.h"
#include "shared/ports/qml_dialog_port.h"
#include "shared/ports/screen_host.h"
#include "shared/screen/page_view_context.h"

#include "support/await.h"
#include "support/log_capture.h"
#include "support/quick_find.h"
#include "support/screen_harness.h"
#include "support/screen_input.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>

using namespace test_support;

namespace {

// Tests that loop over these tags build a new ScreenHarness for each one. A tag added here falls
// through to the "Edit" default in TheListInEveryLanguage, so its own word has to be added there
// too.
const QString kLanguages[] = {QStringLiteral("en"), QStringLiteral("ar"), QStringLiteral("zh-Hant")};

// Builds one row with the defaults of a finished segment. An `id` of std::nullopt means the
// segment has no stored row yet, and `isFinal` false makes it the draft.
LiveTranscriptSegment segment(std::optional<qint64> id, const char* speaker, qint64 startMs, QString text,
                              bool isFinal = true, bool isCorrecting = false) {
  // The values are matched by position and three bools stand in a row, so fields swapped in the
  // struct would still compile here and quietly change what the rows mean.
  return LiveTranscriptSegment{id, QString::fromUtf8(speaker), startMs, std::move(text), isFinal, false, isCorrecting};
}

// Speakers A, B and an unknown one, a segment being corrected, a final one not stored yet and the draft.
QList<LiveTranscriptSegment> lecture() {
  // Ids and indexes differ by one: id 2 is at index 1. The row without an id is at index 3 and is
  // looked up as segmentUnsaved_3, while segment_3 is the row with id 3. Tests depend on both, so
  // a row added in the middle shifts them.
  return {
      segment(1, "Speaker A", 4000,
              QStringLiteral("Good morning. Today we continue with cell respiration and the role of the "
                             "mitochondria.")),
      segment(2, "Speaker B", 21000, QStringLiteral("Is glycolysis part of it, or does it happen before?"),
              true, true),
      segment(3, "Unknown", 29000, QStringLiteral("<b>(inaudible)</b>")),
      segment(std::nullopt, "Speaker A", 33000, QStringLiteral("Glycolysis happens in the cytoplasm first.")),
      segment(5, "Speaker A", 41000, QStringLiteral("Then pyruvate enters the mitochondrion and"), false),
  };
}

// Each signal appends its name and id to `log`, so one string comparison checks which buttons
// reported, for which segment and in what order. The alias lets the C++ side reach the list
// itself.
const char kListPage[] = R"(
import QtQuick
import Tallowin
Item {
    id: page
    property alias list: list
    property string log
    LiveTranscriptList {
        id: list
        anchors.fill: parent
        onEditRequested: segmentId => page.log += "edit " + segmentId + ";"
        onCorrectRequested: segmentId => page.log += "correct " + segmentId + ";"
        onDeleteRequested: segmentId => page.log += "delete " + segmentId + ";"
    }
}
)";

// The helpers are static and the fixture keeps no state: each test, or each language round, makes
// its own screen and feed.
class LiveTranscriptScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip has to be in SetUp: GTEST_SKIP only returns from the function it is in, and
    // googletest then leaves out the test body.
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  }

  // Scene coordinates make items with different parents comparable, which a plain x() is not.
  static QPointF centreOf(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }
  // Reads the log and empties it, so the next check sees only the clicks made since this one.
  static QString takeLog(QQuickItem* page) {
    const QString log = page->property("log").toString();
    page->setProperty("log", QString());
    return log;
  }
  // The list page over `feed`; null when it does not load.
  static QQuickItem* showList(ScreenHarness& screen, LiveTranscriptFeed& feed) {
    QQuickItem* page = screen.showQml(kListPage);
    // The feed is set by property name after the page has loaded. The tests attach it while it is
    // still empty, so the rows reach a list that is already on screen.
    if (page != nullptr) page->property("list").value<QObject*>()->setProperty("feed", QVariant::fromValue(&feed));
    return page;
  }
};

TEST_F(LiveTranscriptScreenTest, TheListInEveryLanguage) {
  for (const QString& languageTag : kLanguages) {
    SCOPED_TRACE(languageTag.toStdString());
    ScreenHarness screen(languageTag);
    LiveTranscriptFeed feed;
    QQuickItem* page = showList(screen, feed);
    ASSERT_NE(page, nullptr) << screen.errors().toStdString();
    feed.setSegments(lecture());
    // Gives the rows time to be created and the glide to the end time to finish before items are
    // measured and the picture is taken.
    settle(std::chrono::milliseconds(400));

    QQuickItem* first = find(screen, QStringLiteral("segment_1"));
    ASSERT_NE(first, nullptr);
    QQuickItem* text = findItem(first, QStringLiteral("segmentText"));
    // As plain text, markup in a transcript, like the <b> in segment 3, is shown letter by letter
    // and not interpreted.
    EXPECT_EQ(text->property("textFormat").toInt(), int(Qt::PlainText));
    // The feed carries the English name "Speaker A"; the row must show the label of the interface
    // language built from the letter A.
    EXPECT_EQ(findItem(first, QStringLiteral("segmentSpeaker"))->property("text").toString(),
              l10n::tr().speakerLabel(QStringLiteral("A")));
    EXPECT_EQ(findItem(find(screen, QStringLiteral("segment_3")), QStringLiteral("segmentSpeaker"))->property("text"),
              l10n::tr().unknownSpeaker());
    EXPECT_TRUE(shown(findItem(find(screen, QStringLiteral("segment_3")), QStringLiteral("speakerAvatarIcon"))));
    // Segment 5 is the one row with isFinal false; the dot and the italic text below mark it as a
    // draft.
    EXPECT_TRUE(shown(findItem(find(screen, QStringLiteral("segment_5")), QStringLiteral("segmentDraftDot"))));
    EXPECT_TRUE(findItem(find(screen, QStringLiteral("segment_5")), QStringLiteral("segmentText"))
                    ->property("font").value<QFont>().italic());

    // The edit button is named in the interface language, as its tooltip and for screen readers.
    QQuickItem* edit = find(screen, QStringLiteral("segmentEdit_1"));
    ASSERT_NE(edit, nullptr);
    // The words are spelled out and not taken from l10n::tr(), so a text that fell back to English
    // would fail here; comparing with the same lookup could not show that.
    const QString editWord = languageTag == QLatin1String("ar")        ? QStringLiteral("تعديل")
                             : languageTag == QLatin1String("zh-Hant") ? QStringLiteral("編輯")
                                                                       : QStringLiteral("Edit");
    // Its tip is the kit's HoverTip declared inside it.
    QString tipText;
    // The tip is recognised by its menuOpen property. If no child has one, tipText stays empty and
    // the comparison below fails.
    for (QQuickItem* child : edit->childItems()) {
      if (child->metaObject()->indexOfProperty("menuOpen") >= 0) tipText = child->property("text").toString();
    }
    EXPECT_EQ(tipText, editWord);
    // Accessible.name is an attached property: QObject::property() does not find it, and
    // QQmlProperty needs the button's QML context to resolve the name.
    EXPECT_EQ(QQmlProperty(edit, QStringLiteral("Accessible.name"), qmlContext(edit)).read().toString(), editWord);

    // The time ends the header row: on the left in Arabic.
    const bool rightToLeft = languageTag == QLatin1String("ar");
    // The comparison gives the side directly: in English the time's centre lies right of the
    // middle, so "less than" is false and equals rightToLeft; in Arabic both are true.
    const qreal middle = first->mapToScene(QPointF(first->width() / 2, 0)).x();
    EXPECT_EQ(centreOf(findItem(first, QStringLiteral("segmentTime"))).x() < middle, rightToLeft);
    screen.screenshot(QStringLiteral("live-transcript"));
  }
}

TEST_F(LiveTranscriptScreenTest, OnlyStoredFinalsActAndACorrectingOneShowsItsRingAndIgnoresClicks) {
  ScreenHarness screen(QStringLiteral("en"));
  LiveTranscriptFeed feed;
  QQuickItem* page = showList(screen, feed);
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  feed.setSegments(lecture());
  settle(std::chrono::milliseconds(400));

  // The draft has an id but no action row, nor has the final segment without an id.
  EXPECT_FALSE(shown(find(screen, QStringLiteral("segmentEdit_5"))));
  QQuickItem* unsaved = find(screen, QStringLiteral("segmentUnsaved_3"));
  ASSERT_NE(unsaved, nullptr);
  for (const char* name : {"segmentEdit_", "segmentCorrect_", "segmentDelete_"}) {
    // A row without an id has a null segment id, which QML joins into the name as the word "null",
    // giving segmentEdit_null. The search stays inside this row.
    QQuickItem* button = findItem(unsaved, QString::fromLatin1(name) + QStringLiteral("null"));
    EXPECT_FALSE(shown(button)) << name;
  }

  // A stored final segment: each button reports its id.
  clickItem(screen.window(), find(screen, QStringLiteral("segmentEdit_1")));
  clickItem(screen.window(), find(screen, QStringLiteral("segmentCorrect_1")));
  clickItem(screen.window(), find(screen, QStringLiteral("segmentDelete_1")));
  EXPECT_EQ(takeLog(page), QStringLiteral("edit 1;correct 1;delete 1;"));

  // The segment being corrected: the ring stands in for its correct button; edit and delete do nothing.
  EXPECT_TRUE(shown(find(screen, QStringLiteral("segmentCorrecting_2"))));
  EXPECT_FALSE(shown(find(screen, QStringLiteral("segmentCorrect_2"))));
  EXPECT_FALSE(shown(find(screen, QStringLiteral("segmentCorrecting_1"))));
  clickItem(screen.window(), find(screen, QStringLiteral("segmentEdit_2")));
  clickItem(screen.window(), find(screen, QStringLiteral("segmentDelete_2")));
  // An absence is checked next, so a click that wrongly got through is first given time to reach
  // the log.
  settle(std::chrono::milliseconds(150));
  EXPECT_EQ(takeLog(page), QString());

  // The correction ends: the row acts again, and its card is the same one (updated in place).
  QQuickItem* cardBefore = find(screen, QStringLiteral("segment_2"));
  // A fresh copy of the same five segments in which only one flag differs, so any change in row 2
  // comes from isCorrecting.
  QList<LiveTranscriptSegment> segments = lecture();
  segments[1].isCorrecting = false;
  feed.setSegments(segments);
  settle(std::chrono::milliseconds(150));
  // The same item pointer shows that the feed updated the row and did not remove and recreate it.
  EXPECT_EQ(find(screen, QStringLiteral("segment_2")), cardBefore);
  clickItem(screen.window(), find(screen, QStringLiteral("segmentEdit_2")));
  EXPECT_EQ(takeLog(page), QStringLiteral("edit 2;"));
}

TEST_F(LiveTranscriptScreenTest, NewTextBringsTheEndIntoViewEvenAfterTheUserScrolledUp) {
  ScreenHarness screen(QStringLiteral("en"));
  LiveTranscriptFeed feed;
  QQuickItem* page = showList(screen, feed);
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  auto* list = page->property("list").value<QQuickItem*>();
  QList<LiveTranscriptSegment> segments;
  // Thirty rows, with ids 1 to 30 and start times from 0 to 145 seconds, are more than the view
  // holds, so the beginning and the end cannot both be in view.
  for (int i = 0; i < 30; ++i) {
    segments.append(segment(i + 1, i % 2 == 0 ? "Speaker A" : "Speaker B", i * 5000,
                            QStringLiteral("Sentence number %1 of a long lecture about the cell.").arg(i + 1)));
  }
  feed.setSegments(segments);
  const auto atEnd = [&] { return list->property("atYEnd").toBool(); };
  // At the end with the glide over: a glide still running would take the list back down after the
  // user's scroll below.
  const auto restingAtEnd = [&] {
    // A glide first waits for a frame and then runs. scrollPending covers the wait, when atYEnd
    // and scrollProgress may still hold the values of the glide before; scrollProgress below 1
    // covers the run.
    return atEnd() && !list->property("scrollPending").toBool() && list->property("scrollProgress").toReal() >= 1;
  };
  ASSERT_TRUE(waitUntil(restingAtEnd));

  // The user scrolls to the top; the last segment's text then changes: back to the end, though the
  // changed row lies outside the view and nothing on screen changed with it.
  QMetaObject::invokeMethod(list, "positionViewAtBeginning");
  settle(std::chrono::milliseconds(150));
  // Without this check the wait below could succeed at once on a list that had never left the end.
  ASSERT_FALSE(atEnd());
  // The count stays at 30, so the changed last text alone has to cause the scroll.
  segments.last().text += QStringLiteral(" And its membrane.");
  feed.setSegments(segments);
  EXPECT_TRUE(waitUntil(restingAtEnd));

  // Up again; a change that leaves the count and the last text as they are does not scroll.
  QMetaObject::invokeMethod(list, "positionViewAtBeginning");
  settle(std::chrono::milliseconds(150));
  segments.first().text = QStringLiteral("Good morning, everyone.");
  feed.setSegments(segments);
  // Long enough for an unwanted glide to show itself before the list is checked.
  settle(std::chrono::milliseconds(400));
  EXPECT_FALSE(atEnd());
  // Proves that the change did arrive, so the list stayed where it was for the right reason and
  // not because the update was lost.
  EXPECT_EQ(findItem(find(screen, QStringLiteral("segment_1")), QStringLiteral("segmentText"))->property("text"),
            QStringLiteral("Good morning, everyone."));

  // An appended segment scrolls.
  segments.append(segment(std::nullopt, "Speaker A", 160000, QStringLiteral("Next"), false));
  feed.setSegments(segments);
  // No scroll by the user follows, so reaching the end is enough and the glide need not have
  // finished.
  EXPECT_TRUE(waitUntil(atEnd));
}

// A list that goes while its glide to the end waits for the next frame leaves nothing on the window:
// later frames call into nothing and log nothing. A page the router pops leaves the window before it is
// destroyed, as the list here does.
TEST_F(LiveTranscriptScreenTest, AListThatGoesWhileItsGlideWaitsLeavesTheWindowsFramesAlone) {
  ScreenHarness screen(QStringLiteral("en"));
  // drop() takes the list out of the window by clearing its parent, then calls destroy(), which
  // deletes it later from the event loop. Destroy() works here because the list was made with
  // createObject and not declared in the page.
  QQuickItem* page = screen.showQml(R"(
import QtQuick
import Tallowin
Item {
    id: page
    property Item list: null
    function drop() {
        const gone = page.list
        page.list = null
        gone.parent = null
        gone.destroy()
    }
    Component {
        id: listComponent
        LiveTranscriptList { width: 400; height: 300 }
    }
    Component.onCompleted: page.list = listComponent.createObject(page)
}
)");
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  // The QPointer turns null when the list is deleted, which is how the test below knows that it is
  // really gone.
  QPointer<QObject> list = page->property("list").value<QObject*>();
  ASSERT_NE(list, nullptr);
  LiveTranscriptFeed feed;
  list->setProperty("feed", QVariant::fromValue(&feed));
  // Lets the attached empty feed come to rest, so that a glide seen as pending below belongs to
  // the new segments.
  settle(std::chrono::milliseconds(100));

  LogCapture log;
  feed.setSegments(lecture());
  // No events may run between setSegments and drop: a settle here would let a frame start the
  // glide, and the list would no longer go while it waits.
  ASSERT_TRUE(list->property("scrollPending").toBool());
  QMetaObject::invokeMethod(page, "drop");
  ASSERT_TRUE(waitUntil([&] { return list.isNull(); }));
  // Several frames are drawn, because a callback left on the window would run only when a later
  // frame comes.
  for (int frame = 0; frame < 4; ++frame) waitForFrame(screen.window());
  EXPECT_TRUE(LogCapture::warnings().isEmpty()) << LogCapture::warnings().join(QLatin1Char('\n')).toStdString();
}

TEST_F(LiveTranscriptScreenTest, TheLevelBarsInEveryLanguage) {
  for (const QString& languageTag : kLanguages) {
    SCOPED_TRACE(languageTag.toStdString());
    ScreenHarness screen(languageTag);
    QQuickItem* page = screen.showQml(R"(
import QtQuick
import Tallowin
Column {
    x: 24
    y: 24
    width: 400
    spacing: 16
    AudioWaveform { objectName: "loud"; width: parent.width; height: 40; active: true; level: 0.9 }
    AudioWaveform { objectName: "quiet"; width: parent.width; height: 40; active: true; level: 0 }
    AudioWaveform { objectName: "paused"; width: parent.width; height: 40; active: false; level: 0.9 }
}
)");
    ASSERT_NE(page, nullptr) << screen.errors().toStdString();
    settle(std::chrono::milliseconds(300));
    QQuickItem* quiet = find(screen, QStringLiteral("quiet"));
    QQuickItem* paused = find(screen, QStringLiteral("paused"));
    QQuickItem* loud = find(screen, QStringLiteral("loud"));
    for (int i = 0; i < 20; ++i) {
      const QString bar = QStringLiteral("waveBar_%1").arg(i);
      // In a 40 high item, 8 is a fifth of the height and 12.8 is 32 percent. The paused bars keep
      // that height and are faded although their level is 0.9, so `active` outranks the level.
      EXPECT_DOUBLE_EQ(findItem(quiet, bar)->height(), 8);
      EXPECT_DOUBLE_EQ(findItem(paused, bar)->height(), 12.8);
      EXPECT_DOUBLE_EQ(findItem(paused, bar)->opacity(), 0.3);
    }
    // Bar 19 exists and bar 20 does not: there are exactly the 20 bars, numbered from 0, that the
    // loop above went through.
    EXPECT_NE(findItem(loud, QStringLiteral("waveBar_19")), nullptr);
    EXPECT_EQ(findItem(loud, QStringLiteral("waveBar_20")), nullptr);
    // The loud wave moves between level updates; the paused bars do not.
    const qreal before = findItem(loud, QStringLiteral("waveBar_0"))->height();
    const qreal pausedBefore = findItem(paused, QStringLiteral("waveBar_0"))->height();
    EXPECT_TRUE(waitUntil([&] { return findItem(loud, QStringLiteral("waveBar_0"))->height() != before; }));
    // Checked only after the loud bar has moved, so the paused bar had the same time in which to
    // move.
    EXPECT_EQ(findItem(paused, QStringLiteral("waveBar_0"))->height(), pausedBefore);
    screen.screenshot(QStringLiteral("waveform"));
  }
}

// ---- the dialogs on the window's dialog host ----

TEST_F(LiveTranscriptScreenTest, TheEditDialogClosesWithNothingOnABlankSave) {
  for (const QString& languageTag : kLanguages) {
    SCOPED_TRACE(languageTag.toStdString());
    ScreenHarness screen(languageTag);
    ASSERT_NE(screen.showQml("import QtQuick\nItem {}\n"), nullptr) << screen.errors().toStdString();
    const std::shared_ptr<PageViewContext> view = realDialogContext(screen);
    // The outer optional is empty until the dialog has closed; the inner one is the dialog's own
    // answer, where nullopt means that there is nothing to save.
    std::optional<std::optional<QString>> answer;
    // A coroutine lambda reaches its captures through the lambda object, so `flow` and `answer`
    // must outlive the task. Declared before it, they are destroyed after it; calling a temporary
    // lambda would leave the references dangling.
    auto flow = [&]() -> QCoro::Task<void> {
      QCoro::Task<std::optional<QString>> dialog =
          showSegmentEditDialog(view, QStringLiteral("Then pyruvate enters the mitochondrion."));
      answer = co_await std::move(dialog);
    };
    // A QCoro task starts at once and returns here when it first has to wait, so the dialog has
    // been asked for before the wait below begins.
    auto task = flow();
    QQuickItem* area = nullptr;
    // Key events go to the item with the focus, so typing must wait until the text area has it.
    // The area is looked up on each try because the dialog is built while the events run.
    ASSERT_TRUE(waitUntil([&] {
      area = find(screen, QStringLiteral("textInputArea"));
      return area != nullptr && area->hasActiveFocus();
    }));
    settle(std::chrono::milliseconds(300));  // the opening transition
    screen.screenshot(QStringLiteral("segment-edit"));

    // The whole text is selected: spaces replace it, and Save closes the dialog with nothing.
    for (int i = 0; i < 3; ++i) QTest::keyClick(&screen.window(), Qt::Key_Space);
    // The field keeps the spaces as typed; that they count as blank is decided on saving.
    EXPECT_EQ(area->property("text").toString(), QStringLiteral("   "));
    clickItem(screen.window(), find(screen, QStringLiteral("dialogConfirm")));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("textInputArea"))); }));
  }
}

TEST_F(LiveTranscriptScreenTest, TheEditDialogGivesBackAChangedText) {
  ScreenHarness screen(QStringLiteral("en"));
  ASSERT_NE(screen.showQml("import QtQuick\nItem {}\n"), nullptr) << screen.errors().toStdString();
  const std::shared_ptr<PageViewContext> view = realDialogContext(screen);
  std::optional<std::optional<QString>> answer;
  auto flow = [&]() -> QCoro::Task<void> {
    QCoro::Task<std::optional<QString>> dialog = showSegmentEditDialog(view, QStringLiteral("teh cell"));
    answer = co_await std::move(dialog);
  };
  auto task = flow();
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* area = find(screen, QStringLiteral("textInputArea"));
    return area != nullptr && area->hasActiveFocus();
  }));
  // The first key replaces the selected "teh cell". The spaces around the new text are typed on
  // purpose: " The cell " has to come back as "The cell".
  for (const char c : std::string(" The cell ")) QTest::keyClick(&screen.window(), c);
  clickItem(screen.window(), find(screen, QStringLiteral("dialogConfirm")));
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::optional<QString>(QStringLiteral("The cell")));
}

TEST_F(LiveTranscriptScreenTest, TheDeleteQuestionInEveryLanguage) {
  for (const QString& languageTag : kLanguages) {
    SCOPED_TRACE(languageTag.toStdString());
    ScreenHarness screen(languageTag);
    ASSERT_NE(screen.showQml("import QtQuick\nItem {}\n"), nullptr) << screen.errors().toStdString();
    const std::shared_ptr<PageViewContext> view = realDialogContext(screen);
    std::optional<bool> answer;
    auto flow = [&]() -> QCoro::Task<void> {
      // Eight lines of text show in the screenshot how the question deals with a long segment.
      QCoro::Task<bool> dialog = confirmDeleteSegmentDialog(
          view, QStringLiteral("Line one\nLine two\nLine three\nLine four\nLine five\nLine six\nLine seven\nLine eight"));
      answer = co_await std::move(dialog);
    };
    auto task = flow();
    ASSERT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("dialogConfirm"))); }));
    settle(std::chrono::milliseconds(300));
    screen.screenshot(QStringLiteral("segment-delete"));
    clickItem(screen.window(), find(screen, QStringLiteral("dialogConfirm")));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
  }
}

TEST_F(LiveTranscriptScreenTest, TheCorrectionPreviewIsTrueOnlyForApply) {
  for (const QString& languageTag : kLanguages) {
    SCOPED_TRACE(languageTag.toStdString());
    ScreenHarness screen(languageTag);
    ASSERT_NE(screen.showQml("import QtQuick\nItem {}\n"), nullptr) << screen.errors().toStdString();
    const std::shared_ptr<PageViewContext> view = realDialogContext(screen);
    const bool english = languageTag == QLatin1String("en");
    // English answers by Apply, Cancel and Escape; the other languages by Apply.
    const struct {
      const char* how;
      bool expected;
    } answers[] = {{"correctionApply", true}, {"correctionCancel", false}, {"escape", false}};
    for (const auto& way : answers) {
      // This leaves five rounds in all: three in English and one in each of the other two
      // languages.
      if (!english && QLatin1String(way.how) != QLatin1String("correctionApply")) continue;
      SCOPED_TRACE(way.how);
      std::optional<bool> answer;
      auto flow = [&]() -> QCoro::Task<void> {
        // The corrected text contains <i> tags, which the preview must show as typed; the
        // textFormat checks below cover both texts.
        QCoro::Task<bool> dialog = showSegmentCorrectConfirmDialog(
            view, QStringLiteral("Then pyruvate enters the mitochondrion."),
            QStringLiteral("then <i>pyruvate</i> enter the mitochondrion"));
        answer = co_await std::move(dialog);
      };
      auto task = flow();
      QQuickItem* apply = nullptr;
      // Apply must hold the focus before the test goes on: Escape is sent as a key press and needs
      // the dialog to be the one that receives it.
      ASSERT_TRUE(waitUntil([&] {
        apply = find(screen, QStringLiteral("correctionApply"));
        return shown(apply) && apply->hasActiveFocus();
      }));
      settle(std::chrono::milliseconds(300));
      QQuickItem* original = find(screen, QStringLiteral("correctionOriginal"));
      EXPECT_EQ(original->property("textFormat").toInt(), int(Qt::PlainText));
      EXPECT_EQ(find(screen, QStringLiteral("correctionCorrected"))->property("textFormat").toInt(), int(Qt::PlainText));
      // One picture for each language is enough, since the English rounds open the same dialog
      // with the same texts.
      if (QLatin1String(way.how) == QLatin1String("correctionApply")) screen.screenshot(QStringLiteral("correction-preview"));
      if (QLatin1String(way.how) == QLatin1String("escape")) {
        QTest::keyClick(&screen.window(), Qt::Key_Escape);
      } else {
        clickItem(screen.window(), find(screen, QString::fromLatin1(way.how)));
      }
      ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
      EXPECT_EQ(*answer, way.expected);
      // The rounds share one screen, so the closed dialog must have gone before the next opens;
      // otherwise the next lookup could find the old Apply button.
      ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("correctionApply"))); }));
    }
  }
}

}  // namespace
