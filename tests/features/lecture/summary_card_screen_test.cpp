// The summary card on screen in English, Arabic (mirrored) and Traditional Chinese, with real mouse
// input, over the read-aloud service on a scripted speech engine and the ChatGPT hand-off over a
// recording clipboard and a scripted launcher: the five sections, the read-aloud button and the speed
// menu, the removal of an exam point, the add button, the source chips, the delete button and the
// assistant's snack bar; the line told while read-aloud waits for the sound system; a summary far above
// the limits, cut on reading. Screenshots summary-card-<section>-<language>.png (and
// summary-card-waiting-<language>.png) go to build/screenshots/.

#include "features/lecture/widgets/summary_card_controller.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "services/ai/lecture_summary_result.h"
#include "services/audio/playback_providers.h"
#include "services/audio/summary_tts_service.h"

#include "support/await.h"
#include "support/log_capture.h"
#include "support/longest_summary_text.h"
#include "support/quick_find.h"
#include "support/recording_clipboard.h"
#include "support/screen_harness.h"
#include "support/screen_input.h"
#include "support/scripted_speech_engine.h"
#include "support/scripted_url_launcher.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QSignalSpy>
#include <QTest>

using test_support::clickItem;
using test_support::find;
using test_support::findItem;
using test_support::LogCapture;
using test_support::RecordingClipboard;
using test_support::ScreenHarness;
using test_support::ScriptedLauncher;
using test_support::ScriptedSpeechEngine;
using test_support::shown;
using test_support::waitUntil;

namespace {

// The summary's text fields in the screenshot's language, as a model would write them.
LectureSummaryResult::Fields sampleSummary(const QString& language) {
  if (language == QLatin1String("ar")) {
    return {QStringLiteral("تناولت المحاضرة قانوني الديناميكا الحرارية الأول والثاني وكفاءة المحركات الحرارية."),
            {QStringLiteral("الطاقة محفوظة في النظام المعزول."), QStringLiteral("الإنتروبيا لا تنقص أبداً."),
             QStringLiteral("كفاءة كارنو هي الحد الأعلى لأي محرك حراري.")},
            {QStringLiteral("الإنتروبيا"), QStringLiteral("دورة كارنو"), QStringLiteral("الطاقة الداخلية")},
            {QStringLiteral("اشتقاق كفاءة دورة كارنو"), QStringLiteral("الفرق بين العمليات العكوسة وغير العكوسة"),
             QStringLiteral("حساب تغير الإنتروبيا")},
            {QStringLiteral("مثال المحاضر عن الثلاجة")},
            {QStringLiteral("هل ينطبق القانون الثاني على الأنظمة الحية؟")},
            {QStringLiteral("الفصل الخامس من كتاب الفيزياء الحرارية")},
            {TaskAssignment(QString(), QStringLiteral("حل التمارين ١ إلى ٥"), QStringLiteral("الأسبوع القادم"))}};
  }
  if (language == QLatin1String("zh-Hant")) {
    return {QStringLiteral("本堂課介紹熱力學第一、第二定律，以及熱機效率的上限。"),
            {QStringLiteral("孤立系統的能量守恆。"), QStringLiteral("熵永不減少。"), QStringLiteral("卡諾效率是任何熱機的上限。")},
            {QStringLiteral("熵"), QStringLiteral("卡諾循環"), QStringLiteral("內能")},
            {QStringLiteral("推導卡諾循環的效率"), QStringLiteral("可逆與不可逆過程的差別"), QStringLiteral("計算熵的變化")},
            {QStringLiteral("老師提到的冰箱例子")},
            {QStringLiteral("第二定律是否適用於生物系統？")},
            {QStringLiteral("《熱物理學》第五章")},
            {TaskAssignment(QString(), QStringLiteral("完成習題 1 到 5"), QStringLiteral("下週"))}};
  }
  return {QStringLiteral("The lecture covered the first and second laws of thermodynamics and the limit on the "
                         "efficiency of heat engines."),
          {QStringLiteral("Energy is conserved in an isolated system."), QStringLiteral("Entropy never decreases."),
           QStringLiteral("The Carnot efficiency bounds every heat engine.")},
          {QStringLiteral("entropy"), QStringLiteral("Carnot cycle"), QStringLiteral("internal energy")},
          {QStringLiteral("Derive the Carnot efficiency"), QStringLiteral("Reversible versus irreversible processes"),
           QStringLiteral("Compute a change of entropy")},
          {QStringLiteral("The refrigerator example from class")},
          {QStringLiteral("Does the second law apply to living systems?")},
          {QStringLiteral("Thermal Physics, chapter 5")},
          {TaskAssignment(QString(), QStringLiteral("Solve problems 1 to 5"), QStringLiteral("next week"))}};
}

LectureSummaryResult summaryFor(const QString& language) {
  LectureSummaryResult::Fields fields = sampleSummary(language);
  fields.hasTaskAssignments = true;
  fields.sourceSegmentIds = {11, 12, 40};
  fields.outputLang = language;
  return LectureSummaryResult(std::move(fields));
}

const char kCard[] = R"(
import QtQuick
import Tallowin

Item {
    id: page
    property alias shownSummary: cardState.summary
    SummaryCardController {
        id: cardState
        objectName: "cardState"
        segments: [ { segmentId: 11, startMs: 0 }, { segmentId: 12, startMs: 65400 } ]
    }
    SummaryCard {
        objectName: "card"
        x: 24
        y: 24
        width: page.width - 48
        controller: cardState
    }
}
)";

// The card made after its controller has the summary, as the lecture page makes it in the timeline's
// first row.
const char kLateCard[] = R"(
import QtQuick
import Tallowin

Item {
    id: page
    property alias shownSummary: cardState.summary
    property bool cardShown: false
    SummaryCardController {
        id: cardState
        objectName: "cardState"
    }
    Repeater {
        model: page.cardShown ? 1 : 0
        SummaryCard {
            objectName: "card"
            x: 24
            y: 24
            width: page.width - 48
            controller: cardState
        }
    }
}
)";

// The card's controller declared in the QML of kCard.
QObject* findChildOf(QQuickItem* page) { return page->findChild<QObject*>(QStringLiteral("cardState")); }

class SummaryCardScreenTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
    auto engine = std::make_unique<ScriptedSpeechEngine>(calls_);
    engine_ = engine.get();
    tts_ = std::make_shared<SummaryTtsService>(std::move(engine));
  }

  QString language() const { return QString::fromLatin1(GetParam()); }
  std::vector<rx::Override> overrides() {
    return {summaryTtsServiceProvider.overrideWithValue(tts_),
            clipboardProvider.overrideWithValue(std::shared_ptr<ClipboardPort>(clipboard_)),
            urlLauncherProvider.overrideWithValue(std::shared_ptr<UrlLauncher>(launcher_))};
  }

  // The icon a tool button shows.
  static QString iconOf(QQuickItem* button) {
    QQuickItem* icon = button->property("contentItem").value<QQuickItem*>();
    return icon != nullptr ? icon->property("name").toString() : QString();
  }

  std::shared_ptr<QStringList> calls_ = std::make_shared<QStringList>();
  ScriptedSpeechEngine* engine_ = nullptr;
  std::shared_ptr<SummaryTtsService> tts_;
  std::shared_ptr<RecordingClipboard> clipboard_ = std::make_shared<RecordingClipboard>();
  std::shared_ptr<ScriptedLauncher> launcher_ = std::make_shared<ScriptedLauncher>();
};

TEST_P(SummaryCardScreenTest, TheFiveSectionsAndTheCardsControls) {
  LogCapture warnings;
  ScreenHarness screen(language(), overrides());
  QQuickItem* page = screen.showQml(kCard);
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  page->setProperty("shownSummary", QVariant::fromValue(summaryFor(language())));
  QQuickItem* card = findItem(page, QStringLiteral("card"));
  ASSERT_TRUE(shown(card));
  auto* cardState = qobject_cast<SummaryCardController*>(findChildOf(page));
  ASSERT_NE(cardState, nullptr);
  QSignalSpy seeks(cardState, &SummaryCardController::seekRequested);
  QSignalSpy updates(cardState, &SummaryCardController::examPointsUpdated);
  QSignalSpy deletes(card, SIGNAL(deleteRequested()));
  QSignalSpy adds(card, SIGNAL(addExamPointRequested()));

  // Section 0: overview, three key points, keywords; the sources under it.
  ASSERT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("summaryKeywords"))); }));
  EXPECT_TRUE(shown(find(screen, QStringLiteral("summaryOverview"))));
  // The lists' entries come a few per frame.
  EXPECT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("sectionBox_2"))); }));
  EXPECT_TRUE(shown(find(screen, QStringLiteral("summaryKeywords"))));
  EXPECT_FALSE(shown(find(screen, QStringLiteral("sectionEmpty"))));
  EXPECT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("source_40"))); }));
  QQuickItem* knownSource = find(screen, QStringLiteral("source_12"));
  QQuickItem* goneSource = find(screen, QStringLiteral("source_40"));
  ASSERT_TRUE(shown(knownSource) && shown(goneSource));
  EXPECT_EQ(knownSource->property("text").toString(), l10n::tr().sourceAt(QStringLiteral("01:05")));
  EXPECT_EQ(goneSource->property("text").toString(), l10n::tr().sourceId(QStringLiteral("40")));
  // The chips run from the leading edge: in Arabic the first is on the right.
  const qreal first = find(screen, QStringLiteral("section_0"))->mapToScene(QPointF()).x();
  const qreal second = find(screen, QStringLiteral("section_1"))->mapToScene(QPointF()).x();
  EXPECT_EQ(first > second, language() == QLatin1String("ar"));
  // ... the first at the card's leading edge, however short the row is.
  const QRectF cardBox = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
  QQuickItem* firstChip = find(screen, QStringLiteral("section_0"));
  const QRectF firstBox = firstChip->mapRectToScene(QRectF(0, 0, firstChip->width(), firstChip->height()));
  EXPECT_LT(language() == QLatin1String("ar") ? cardBox.right() - firstBox.right() : firstBox.left() - cardBox.left(), 40);
  screen.screenshot(QStringLiteral("summary-card-0"));

  clickItem(screen.window(), goneSource);
  clickItem(screen.window(), knownSource);
  ASSERT_EQ(seeks.count(), 1);
  EXPECT_EQ(seeks.first().first().toLongLong(), 65'400);

  // Read aloud, then 1.5× from the speed menu: read again from the start at 0.72.
  QQuickItem* readAloud = find(screen, QStringLiteral("readAloud"));
  ASSERT_TRUE(shown(readAloud));
  EXPECT_EQ(iconOf(readAloud), QStringLiteral("play_circle"));
  clickItem(screen.window(), readAloud);
  ASSERT_TRUE(waitUntil([&] { return tts_->speaking(); }));
  EXPECT_EQ(iconOf(readAloud), QStringLiteral("stop_circle"));
  calls_->clear();
  clickItem(screen.window(), find(screen, QStringLiteral("speedMenu")));
  QQuickItem* fastest = nullptr;
  ASSERT_TRUE(waitUntil([&] { return shown(fastest = find(screen, QStringLiteral("speed_1.5×"))); }));
  clickItem(screen.window(), fastest);
  ASSERT_TRUE(waitUntil([&] { return calls_->size() >= 5; }));
  EXPECT_EQ(calls_->at(2), QStringLiteral("rate 0.72"));
  EXPECT_TRUE(calls_->last().startsWith(QStringLiteral("speak ")));
  emit engine_->completed();
  EXPECT_EQ(iconOf(readAloud), QStringLiteral("play_circle"));

  // Sections 1 and 3: their boxes.
  clickItem(screen.window(), find(screen, QStringLiteral("section_1")));
  ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("summaryOverview"))); }));
  EXPECT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("sectionBox_0"))); }));
  EXPECT_FALSE(shown(find(screen, QStringLiteral("sectionBox_1"))));
  EXPECT_FALSE(shown(find(screen, QStringLiteral("summaryKeywords"))));
  EXPECT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("source_12"))); }));
  screen.screenshot(QStringLiteral("summary-card-1"));
  clickItem(screen.window(), find(screen, QStringLiteral("section_3")));
  ASSERT_TRUE(waitUntil([&] { return find(screen, QStringLiteral("section_3"))->property("checked").toBool(); }));
  EXPECT_FALSE(find(screen, QStringLiteral("section_1"))->property("checked").toBool());
  screen.screenshot(QStringLiteral("summary-card-3"));

  // Section 4: the tasks.
  clickItem(screen.window(), find(screen, QStringLiteral("section_4")));
  ASSERT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("taskCard_0"))); }));
  screen.screenshot(QStringLiteral("summary-card-4"));

  // Section 2: three AI points, one manual; a tap on the selected chip keeps it selected.
  clickItem(screen.window(), find(screen, QStringLiteral("section_2")));
  ASSERT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("examPoint_manual_0"))); }));
  clickItem(screen.window(), find(screen, QStringLiteral("section_2")));
  EXPECT_TRUE(find(screen, QStringLiteral("section_2"))->property("checked").toBool());
  EXPECT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("examPoint_ai_2"))); }));
  EXPECT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("addExamPoint"))); }));
  screen.screenshot(QStringLiteral("summary-card-2"));

  clickItem(screen.window(), find(screen, QStringLiteral("examPointRemove_ai_1")));
  ASSERT_EQ(updates.count(), 1);
  const auto stored = updates.first().first().value<LectureSummaryResult>();
  const LectureSummaryResult::Fields sample = sampleSummary(language());
  EXPECT_EQ(stored.examPoints(), (QStringList{sample.examPoints[0], sample.examPoints[2]}));
  EXPECT_EQ(stored.manualExamPoints(), sample.manualExamPoints);
  clickItem(screen.window(), find(screen, QStringLiteral("addExamPoint")));
  EXPECT_EQ(adds.count(), 1);

  // The assistant: key points on the clipboard, the page in the browser, the snack bar.
  clickItem(screen.window(), find(screen, QStringLiteral("assistantChip")));
  ASSERT_TRUE(waitUntil([&] { return !screen.snacks().texts().isEmpty(); }));
  EXPECT_EQ(screen.snacks().texts(), QStringList{l10n::tr().assistantPrefilled()});
  EXPECT_TRUE(clipboard_->text_.contains(sample.keyPoints[0]));
  EXPECT_EQ(launcher_->opened_.size(), 1);

  clickItem(screen.window(), find(screen, QStringLiteral("deleteSummary")));
  EXPECT_EQ(deletes.count(), 1);
  EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// Read-aloud pressed while the sound system or the speech service does not answer: the card says which,
// in the app's words, in a note under the read-aloud button until the speech starts; the note comes over
// the content and moves nothing (the section chips stay where the pointer may be). A stop takes the note
// away at once: the button and the note have answered before the engine has carried the stop out.
TEST_P(SummaryCardScreenTest, TheCardTellsWhileReadAloudWaitsForTheSoundSystem) {
  struct Case {
    const char* label;
    bool forSound;
  };
  const Case cases[] = {{"the sound system", true}, {"the speech service", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LogCapture warnings;
    ScreenHarness screen(language(), overrides());
    QQuickItem* page = screen.showQml(kCard);
    ASSERT_NE(page, nullptr) << screen.errors().toStdString();
    page->setProperty("shownSummary", QVariant::fromValue(summaryFor(language())));
    QQuickItem* card = findItem(page, QStringLiteral("card"));
    ASSERT_TRUE(shown(card));
    QQuickItem* readAloud = find(screen, QStringLiteral("readAloud"));
    ASSERT_TRUE(shown(readAloud));
    QQuickItem* line = find(screen, QStringLiteral("readAloudWaiting"));
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(shown(line));
    QQuickItem* chip = find(screen, QStringLiteral("section_0"));
    ASSERT_TRUE(shown(chip));
    const auto box = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    // Measured once the layout has settled: the summary set above is laid out over a few passes.
    QRectF chipBefore;
    qreal cardHeight = -1;
    ASSERT_TRUE(waitUntil([&] {
      const QRectF chipNow = box(chip);
      const qreal heightNow = card->height();
      const bool settled = chipNow == chipBefore && heightNow == cardHeight;
      chipBefore = chipNow;
      cardHeight = heightNow;
      if (!settled) test_support::runEventsFor(std::chrono::milliseconds(100));
      return settled;
    }));

    clickItem(screen.window(), readAloud);
    ASSERT_TRUE(waitUntil([&] { return tts_->speaking(); }));
    EXPECT_FALSE(shown(line));
    engine_->setWaitingForSound(c.forSound);
    engine_->setWaiting(true);
    ASSERT_TRUE(waitUntil([&] { return shown(line); }));
    // In the screen's language, which the harness has set.
    EXPECT_EQ(line->property("text").toString(),
              c.forSound ? l10n::tr().readAloudWaitingForSound() : l10n::tr().readAloudWaitingForSpeech());
    // Under the header, inside the card, and nothing moved.
    EXPECT_GE(box(line).top(), box(readAloud).bottom());
    EXPECT_TRUE(box(card).contains(box(line))) << "the line leaves the card";
    test_support::runEventsFor(std::chrono::milliseconds(100));  // a layout pass would have moved them
    EXPECT_EQ(box(chip), chipBefore) << "the chips moved when the line appeared";
    EXPECT_EQ(card->height(), cardHeight);
    if (c.forSound) screen.screenshot(QStringLiteral("summary-card-waiting"));
    else screen.screenshot(QStringLiteral("summary-card-waiting-speech"));

    // The speech starts: the line goes.
    engine_->setWaiting(false);
    ASSERT_TRUE(waitUntil([&] { return !shown(line); }));
    // Waiting again, then stopped: the button and the line answer before the engine has stopped.
    engine_->setWaiting(true);
    ASSERT_TRUE(waitUntil([&] { return shown(line); }));
    const qsizetype callsBefore = calls_->size();
    clickItem(screen.window(), readAloud);
    EXPECT_FALSE(tts_->speaking());
    EXPECT_FALSE(shown(line));
    EXPECT_EQ(iconOf(readAloud), QStringLiteral("play_circle"));
    EXPECT_EQ(calls_->mid(callsBefore), QStringList{QStringLiteral("stop")});
    EXPECT_EQ(box(chip), chipBefore);
    engine_->setWaiting(false);
    EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
  }
}

TEST_P(SummaryCardScreenTest, ASummaryWithOnlyManualExamPoints) {
  LogCapture warnings;
  ScreenHarness screen(language(), overrides());
  QQuickItem* page = screen.showQml(kCard);
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  LectureSummaryResult::Fields fields;
  fields.manualExamPoints = {sampleSummary(language()).manualExamPoints};
  fields.outputLang = language();
  page->setProperty("shownSummary", QVariant::fromValue(LectureSummaryResult(fields)));

  QQuickItem* empty = find(screen, QStringLiteral("sectionEmpty"));
  ASSERT_TRUE(shown(empty));
  EXPECT_EQ(empty->property("text").toString(), l10n::tr().noKeyPointsYet());
  EXPECT_FALSE(find(screen, QStringLiteral("readAloud"))->isEnabled());
  EXPECT_FALSE(shown(find(screen, QStringLiteral("summarySources"))));
  clickItem(screen.window(), find(screen, QStringLiteral("assistantChip")));
  ASSERT_TRUE(waitUntil([&] { return !screen.snacks().texts().isEmpty(); }));
  EXPECT_EQ(screen.snacks().texts(), QStringList{l10n::tr().assistantEmpty()});
  EXPECT_TRUE(launcher_->opened_.isEmpty());

  // The other sections' empty lines.
  clickItem(screen.window(), find(screen, QStringLiteral("section_1")));
  ASSERT_TRUE(waitUntil([&] { return empty->property("text").toString() == l10n::tr().regenerateForSection(); }));
  clickItem(screen.window(), find(screen, QStringLiteral("section_2")));
  ASSERT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("examPoint_manual_0"))); }));
  EXPECT_FALSE(shown(find(screen, QStringLiteral("noExamPoints"))));
  screen.screenshot(QStringLiteral("summary-card-manual"));
  EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// The items under `item` whose objectName starts with `prefix`.
int countWithPrefix(QQuickItem* item, const QString& prefix) {
  int count = item->objectName().startsWith(prefix) ? 1 : 0;
  for (QQuickItem* child : item->childItems()) count += countWithPrefix(child, prefix);
  return count;
}

// A stored summary far above the limits, as a model might have written it: each section shows the
// entries kept, the last of them too, and no more.
TEST_P(SummaryCardScreenTest, ALongSummaryShowsWhatIsKept) {
  nlohmann::ordered_json reply = nlohmann::ordered_json::object();
  nlohmann::ordered_json points = nlohmann::ordered_json::array();
  nlohmann::ordered_json tasks = nlohmann::ordered_json::array();
  for (int i = 0; i < 10'000; ++i) {
    points.push_back("Point " + std::to_string(i) + ": entropy grows in an isolated system.");
    tasks.push_back({{"assignee", "Student " + std::to_string(i)}, {"task", "Problem " + std::to_string(i)}});
  }
  reply["key_points"] = points;
  reply["exam_points"] = points;
  reply["task_assignments"] = tasks;
  const LectureSummaryResult summary = LectureSummaryResult::fromJson(reply);
  const int kept = int(LectureSummaryResult::kMaxListEntries);

  ScreenHarness screen(language(), overrides());
  QQuickItem* page = screen.showQml(kCard);
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  page->setProperty("shownSummary", QVariant::fromValue(summary));
  QQuickItem* card = findItem(page, QStringLiteral("card"));
  ASSERT_TRUE(shown(card));

  struct Section {
    const char* chip;
    QString prefix;
  };
  const std::vector<Section> sections{{"section_0", QStringLiteral("sectionBox_")},
                                      {"section_2", QStringLiteral("examPoint_ai_")},
                                      {"section_4", QStringLiteral("taskCard_")}};
  for (const Section& section : sections) {
    SCOPED_TRACE(section.chip);
    clickItem(screen.window(), find(screen, QString::fromLatin1(section.chip)));
    EXPECT_TRUE(waitUntil([&] { return shown(find(screen, section.prefix + QString::number(kept - 1))); }));
    EXPECT_EQ(countWithPrefix(card, section.prefix), kept);
  }
}

// The longest summary the limits keep, in a card made when the summary is already there: the card makes
// its long lists a few entries at a time as frames go by (a hundred entries of 2,000 characters at once
// held the UI thread for seconds) and, in the end, every entry; a section switch starts its list the
// same way.
TEST_P(SummaryCardScreenTest, LongListsComeAFewEntriesAtATime) {
  const int kept = int(LectureSummaryResult::kMaxListEntries);
  const QString longText = longestSummaryText();
  LectureSummaryResult::Fields fields;
  fields.overview = longText;
  for (int i = 0; i < kept; ++i) {
    const QString entry = QString::number(i) + QLatin1Char(' ') + longText;
    fields.keyPoints << entry;
    fields.keywords << entry;
    fields.counterArguments << QStringLiteral("Against: ") + entry;
    fields.sourceSegmentIds << i;
  }

  ScreenHarness screen(language(), overrides());
  QQuickItem* page = screen.showQml(kLateCard);
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  page->setProperty("shownSummary", QVariant::fromValue(LectureSummaryResult(fields)));
  page->setProperty("cardShown", true);
  QQuickItem* card = findItem(page, QStringLiteral("card"));
  ASSERT_NE(card, nullptr);

  struct List {
    const char* what;
    QString prefix;
  };
  const std::vector<List> lists{{"key points", QStringLiteral("sectionBox_")},
                                {"keywords", QStringLiteral("keyword_")},
                                {"sources", QStringLiteral("source_")}};
  for (const List& list : lists) {
    SCOPED_TRACE(list.what);
    EXPECT_LT(countWithPrefix(card, list.prefix), kept);
  }
  for (const List& list : lists) {
    SCOPED_TRACE(list.what);
    EXPECT_TRUE(waitUntil([&] { return shown(find(screen, list.prefix + QString::number(kept - 1))); }, std::chrono::seconds(60)));
    EXPECT_EQ(countWithPrefix(card, list.prefix), kept);
  }

  // Switched in this turn, so that no frame comes before the count.
  QMetaObject::invokeMethod(findChildOf(page), "selectSection", Q_ARG(int, 1));
  EXPECT_LT(countWithPrefix(card, QStringLiteral("sectionBox_")), kept);
  EXPECT_TRUE(waitUntil([&] { return shown(find(screen, QStringLiteral("sectionBox_%1").arg(kept - 1))); }, std::chrono::seconds(60)));
  EXPECT_EQ(countWithPrefix(card, QStringLiteral("sectionBox_")), kept);
}

INSTANTIATE_TEST_SUITE_P(Languages, SummaryCardScreenTest, ::testing::Values("en", "ar", "zh-Hant"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
