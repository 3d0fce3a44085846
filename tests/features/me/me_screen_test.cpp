// The Me tab in the real root view under Xvfb (real router, dialog host and snack bar, a temporary
// database, the real AI tasks over a loopback model server), driven by mouse and keyboard: two courses
// with their readiness, an explanation, the eight settings rows and the app-language picker, saved as
// screenshots in English, Arabic (mirrored) and Traditional Chinese; choosing Arabic in the picker
// mirrors and relabels the page.

#include "core/language/locale_prefs_notifier.h"
#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "data/database_providers.h"
#include "data/database_seed.h"
#include "l10n/l10n.h"
#include "models/course_actions.h"
#include "models/course_providers.h"
#include "models/quiz_providers.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"
#include "platform/preference_store.h"
#include "services/ai/ai_task_providers.h"
#include "services/net/http_client.h"
#include "services/speech/transcription_settings.h"

#include "support/await.h"
#include "support/env_guard.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/loopback_ai_completion.h"
#include "support/quick_find.h"
#include "support/screen_harness.h"
#include "support/screen_input.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QPointer>
#include <QQuickItem>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

using namespace test_support;

namespace {

struct Language {
  QString tag;
  QByteArray platformLocale;
};

const Language kLanguages[] = {{QStringLiteral("en"), "en_US.UTF-8"},
                               {QStringLiteral("ar"), "ar_EG.UTF-8"},
                               {QStringLiteral("zh-Hant"), "zh_TW.UTF-8"}};

const QString kSettingsRows[] = {QStringLiteral("meAiSettings"),    QStringLiteral("meAppLanguage"),
                                 QStringLiteral("meSttLanguage"),   QStringLiteral("meAiLanguage"),
                                 QStringLiteral("meSegmentLength"), QStringLiteral("meEngine"),
                                 QStringLiteral("meSpeechModel"),   QStringLiteral("meAccount")};

class MeScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
    ASSERT_TRUE(server_.listen());
  }

  // Inside the window, where a click reaches it.
  static bool placed(ScreenHarness& screen, QQuickItem* item) {
    const QPoint centre = pointOn(item);
    return centre.x() > 0 && centre.y() > 0 && centre.x() < screen.window().width() &&
           centre.y() < screen.window().height();
  }
  // Scrolls the page's list, within its bounds, so that `item` is in view.
  static void scrollTo(ScreenHarness& screen, QQuickItem* item) {
    test_support::scrollTo(screen.window(), find(screen, QStringLiteral("meList")), item, 16);
  }
  // Scrolls the page's list to its end, where the settings rows are.
  static void scrollToEnd(ScreenHarness& screen) {
    test_support::scrollToEnd(screen.window(), find(screen, QStringLiteral("meList")));
  }

  // "Cell Biology" (newest; two points at 50 % and 75 %: 63 %) and "Organic Chemistry" (no points: 0 %).
  void seed(ScreenHarness& screen) {
    AppDatabase& database = *screen.database();
    awaitTask(screen.container().future(databaseInitProvider));
    const Workspace workspace = awaitTask(ensureDefaultWorkspace(database));
    chemistry_ = awaitTask(database.courses().insert(
        CoursesCompanion::insert(workspace.id(), QStringLiteral("Organic Chemistry"), QDateTime::fromSecsSinceEpoch(1'760'000'000))));
    const qint64 biology = biology_ = awaitTask(database.courses().insert(
        CoursesCompanion::insert(workspace.id(), QStringLiteral("Cell Biology"), QDateTime::fromSecsSinceEpoch(1'760'003'600))));
    const qint64 root =
        awaitTask(database.knowledgeNodes().insert(KnowledgeNodesCompanion::insert(biology, QStringLiteral("Cells"))));
    for (const auto& [title, mastery] : {std::pair{"Membranes", 0.5}, std::pair{"Ribosomes", 0.75}}) {
      KnowledgeNodesCompanion::InsertOptions options;
      options.parentId = std::optional<qint64>(root);
      options.status = QStringLiteral("confirmed");
      const qint64 node = awaitTask(database.knowledgeNodes().insert(
          KnowledgeNodesCompanion::insert(biology, QString::fromLatin1(title), std::move(options))));
      StudentNodeStatesCompanion::InsertOptions state;
      state.mastery = mastery;
      awaitTask(database.studentNodeStates().insert(StudentNodeStatesCompanion::insert(
          node, QDateTime::currentDateTime().addDays(3), QDateTime::currentDateTime(), std::move(state))));
    }
  }

  static ScriptedResponse explanation(const std::string& text) {
    const nlohmann::ordered_json content = {{"explanation", text}};
    const nlohmann::ordered_json body = {
        {"choices", {{{"message", {{"role", "assistant"}, {"content", content.dump()}}}}}}};
    return ScriptedResponse::ok(QByteArray::fromStdString(body.dump()));
  }

  std::shared_ptr<QNetworkAccessManager> http_{createHttpClient()};
  FakeHttpServer server_;
  qint64 biology_ = 0;
  qint64 chemistry_ = 0;
};

TEST_F(MeScreenTest, TheTabAndTheLanguagePickerInEveryLanguage) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.tag.toStdString());
    // The device speaks the page's language, so that the app-language picker's follow row is the one
    // marked without changing the interface.
    PlatformLocaleGuard platform(language.platformLocale);
    auto completion = std::make_shared<LoopbackAiCompletion>(http_, server_.url(QString()));
    ScreenHarness screen(language.tag, {aiCompletionProvider.overrideWithValue(std::shared_ptr<AiCompletion>(completion))},
                         ScreenHarness::Ports::real);
    awaitTask(screen.container().read(localePrefsProvider.notifier)->setApp(std::nullopt));
    screen.container().read(preferenceStoreProvider)
        ->setBool(QString::fromLatin1(preference_keys::kConsentLlmTranscript), true);
    seed(screen);
    LogCapture log;
    ASSERT_NE(screen.showRootView(), nullptr);
    const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);

    // The tab from the navigation bar.
    click(screen, waitFor(screen, QStringLiteral("tab_LearnerPage")));
    ASSERT_TRUE(waitUntil([&] { return router->location() == QLatin1String("/me"); }));
    ASSERT_NE(waitFor(screen, QStringLiteral("page_LearnerPage")), nullptr);
    QQuickItem* explain = waitFor(screen, QStringLiteral("abilityExplain"));
    ASSERT_NE(explain, nullptr);
    ASSERT_TRUE(waitUntil([&] { return explain->isEnabled() && placed(screen, explain); }));
    // The signed-out account card heads the page, above the ability card.
    QQuickItem* account = waitFor(screen, QStringLiteral("accountCard"));
    ASSERT_NE(account, nullptr);
    EXPECT_TRUE(shown(find(screen, QStringLiteral("cardSignIn"))));
    EXPECT_LT(account->mapToScene(QPointF(0, account->height())).y(),
              find(screen, QStringLiteral("abilityCard"))->mapToScene(QPointF(0, 0)).y());
    // The readiness map loads after the course list.
    EXPECT_TRUE(waitUntil([&] {
      return find(screen, QStringLiteral("abilityPercent_%1").arg(biology_))->property("text").toString() ==
             QLatin1String("63%");
    }));
    EXPECT_EQ(find(screen, QStringLiteral("abilityPercent_%1").arg(chemistry_))->property("text").toString(),
              QStringLiteral("0%"));

    // The explanation of the first course.
    server_.enqueue(explanation("Membranes are your weakest point: review how the lipid bilayer "
                                "controls what enters the cell, then retry the questions on transport."));
    click(screen, explain);
    QQuickItem* text = waitFor(screen, QStringLiteral("abilityExplanation"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->property("text").toString().startsWith(QStringLiteral("Membranes")));
    ASSERT_TRUE(waitUntil([&] { return explain->isEnabled(); }));

    // The whole page in a window tall enough to hold it.
    QQuickItem* list = find(screen, QStringLiteral("meList"));
    ASSERT_NE(list, nullptr);
    // Laid out again after each change of the window, until the page fits.
    for (int pass = 0; pass < 3; ++pass) {
      settle(std::chrono::milliseconds(200));
      const qreal whole = list->property("contentHeight").toReal() + (screen.window().height() - list->height());
      if (qAbs(whole - screen.window().height()) < 1) break;
      screen.window().resize(1280, static_cast<int>(std::ceil(whole)));
    }
    for (const QString& row : kSettingsRows) {
      QQuickItem* tile = find(screen, row);
      EXPECT_TRUE(shown(tile) && placed(screen, tile)) << row.toStdString();
    }
    screen.screenshot(QStringLiteral("me-tab"));
    if (language.tag == QLatin1String("en")) {
      screen.window().resize(800, 600);
      settle(std::chrono::milliseconds(300));
      screen.screenshot(QStringLiteral("me-tab-narrow"));
    }
    screen.window().resize(1280, 720);
    settle(std::chrono::milliseconds(300));

    // The app-language picker: the follow row (the device's language) is marked; the sheet takes at most
    // three quarters of the window and its list scrolls inside it.
    scrollToEnd(screen);
    click(screen, find(screen, QStringLiteral("meAppLanguage")));
    QQuickItem* follow = waitFor(screen, QStringLiteral("languageFollow"));
    ASSERT_NE(follow, nullptr);
    settle(std::chrono::milliseconds(400));  // the sheet's entrance
    EXPECT_TRUE(follow->hasActiveFocus());
    EXPECT_TRUE(findItem(follow, QStringLiteral("languageCheck"))->isVisible());
    for (const char* tag : {"en", "ar", "zh-Hant"}) {
      QQuickItem* row = find(screen, QStringLiteral("language_%1").arg(QLatin1String(tag)));
      ASSERT_NE(row, nullptr) << tag;
      EXPECT_FALSE(findItem(row, QStringLiteral("languageCheck"))->isVisible()) << tag;
    }
    QQuickItem* picker = find(screen, QStringLiteral("languagePickerList"));
    ASSERT_NE(picker, nullptr);
    const qreal sheetTop = find(screen, QStringLiteral("languagePickerTitle"))->mapToScene(QPointF(0, 0)).y();
    EXPECT_GE(sheetTop, 720 * 0.25 - 28);
    EXPECT_LT(sheetTop, 720 * 0.5) << "the sheet shows most of its list";
    EXPECT_GT(picker->property("contentHeight").toReal(), picker->height());
    // The list opens at its start: the follow row is the first one shown.
    EXPECT_EQ(picker->property("contentY").toReal(), 0);
    EXPECT_GE(follow->mapToScene(QPointF(0, 0)).y(), picker->mapToScene(QPointF(0, 0)).y());
    screen.screenshot(QStringLiteral("language-picker"));

    // Escape closes it and writes nothing.
    QTest::keyClick(&screen.window(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("languageFollow"))); }));
    EXPECT_FALSE(screen.container().read(preferenceStoreProvider)->contains(QString::fromLatin1(preference_keys::kAppLocale)));
    EXPECT_TRUE(log.warnings().isEmpty()) << log.warnings().join('\n').toStdString();
  }
}

// A course added on another tab: arriving on Me, the ability card has a row more, and every part of the
// card, its heading's icon among them, lies inside it, above the settings rows. The lists reloading with
// the same courses and readiness (as after every write) leave the rows standing: they are not made anew
// while the card is laid out.
TEST_F(MeScreenTest, TheAbilityCardHoldsItsPartsAfterACourseWasAdded) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.tag.toStdString());
    ScreenHarness screen(language.tag, {}, ScreenHarness::Ports::real);
    AppDatabase& database = *screen.database();
    awaitTask(screen.container().future(databaseInitProvider));
    awaitTask(ensureDefaultWorkspace(database));
    const std::shared_ptr<CourseActions> courses = screen.container().read(courseActionsProvider);
    awaitTask(courses->createCourse(QStringLiteral("Cell Biology"), QString(), QString()));
    ASSERT_NE(screen.showRootView(), nullptr);
    click(screen, waitFor(screen, QStringLiteral("tab_LearnerPage")));
    ASSERT_NE(waitFor(screen, QStringLiteral("abilityExplain")), nullptr);
    click(screen, waitFor(screen, QStringLiteral("tab_LecturesPage")));
    ASSERT_TRUE(waitUntil([&] { return find(screen, QStringLiteral("abilityCard")) == nullptr; }));
    const qint64 added = awaitTask(courses->createCourse(QStringLiteral("Organic Chemistry"), QString(), QString()));
    click(screen, waitFor(screen, QStringLiteral("tab_LearnerPage")));
    ASSERT_NE(waitFor(screen, QStringLiteral("abilityCourse_%1").arg(added)), nullptr);

    // Once the lists have loaded, the same courses and readiness read again.
    const auto loaded = [&] {
      return !screen.container().read(todayReadinessProvider).isLoading() &&
             !screen.container().read(coursesListProvider).isLoading();
    };
    ASSERT_TRUE(waitUntil(loaded));
    const QPointer<QQuickItem> shownRow(find(screen, QStringLiteral("abilityCourse_%1").arg(added)));
    ASSERT_FALSE(shownRow.isNull());
    const rx::AsyncValue<QMap<qint64, int>> before = screen.container().read(todayReadinessProvider);
    screen.container().invalidate(todayReadinessProvider);
    screen.container().invalidate(coursesListProvider);
    ASSERT_TRUE(waitUntil(loaded));
    ASSERT_TRUE(before.hasValue());
    EXPECT_EQ(screen.container().read(todayReadinessProvider).value(), before.value());
    QQuickItem* card = find(screen, QStringLiteral("abilityCard"));
    waitForStill(screen.window(), card);
    waitForStill(screen.window(), find(screen, QStringLiteral("abilityIcon")));
    EXPECT_FALSE(shownRow.isNull()) << "the row was made anew";
    EXPECT_EQ(find(screen, QStringLiteral("abilityCourse_%1").arg(added)), shownRow.data());

    const QRectF cardRect = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    for (const char* name : {"abilityIcon", "abilityTitle", "abilityCourses", "abilityExplain"}) {
      QQuickItem* part = find(screen, QString::fromLatin1(name));
      ASSERT_NE(part, nullptr) << name;
      const QRectF rect = part->mapRectToScene(QRectF(0, 0, part->width(), part->height()));
      EXPECT_TRUE(cardRect.contains(rect)) << name << " from y " << rect.y() << " to " << rect.bottom()
                                           << " in the card from " << cardRect.y() << " to " << cardRect.bottom();
    }
    // The icon beside the title's line, the rows under the heading, and both rows in their place.
    QQuickItem* icon = find(screen, QStringLiteral("abilityIcon"));
    QQuickItem* title = find(screen, QStringLiteral("abilityTitle"));
    EXPECT_LT(std::abs(icon->mapToScene(QPointF(0, icon->height() / 2)).y() -
                       title->mapToScene(QPointF(0, title->height() / 2)).y()),
              title->height() / 2);
    QQuickItem* rows = find(screen, QStringLiteral("abilityCourses"));
    EXPECT_GT(rows->mapToScene(QPointF(0, 0)).y(), title->mapToScene(QPointF(0, title->height())).y());
    EXPECT_EQ(rows->childItems().size() - 1, 2) << "two rows beside the Repeater";
    EXPECT_LE(cardRect.bottom(), find(screen, QStringLiteral("meAiSettings"))->mapToScene(QPointF(0, 0)).y());
    screen.screenshot(QStringLiteral("me-tab-course-added"));

    // A card that stands taller than its content for a moment (its content shrank, and the new height has
    // not reached it yet) keeps the heading at its top, the icon beside it: the room is left empty.
    const qreal headingTop = icon->mapToScene(QPointF(0, 0)).y() - cardRect.y();
    card->setHeight(card->height() + 240);
    waitForStill(screen.window(), icon);
    EXPECT_EQ(icon->mapToScene(QPointF(0, 0)).y() - card->mapToScene(QPointF(0, 0)).y(), headingTop);
    EXPECT_LT(std::abs(icon->mapToScene(QPointF(0, icon->height() / 2)).y() -
                       title->mapToScene(QPointF(0, title->height() / 2)).y()),
              title->height() / 2);
    card->resetHeight();
  }
}

TEST_F(MeScreenTest, ChoosingArabicMirrorsAndRelabelsThePage) {
  PlatformLocaleGuard platform("en_US.UTF-8");
  ScreenHarness screen(QStringLiteral("en"), {}, ScreenHarness::Ports::real);
  ASSERT_NE(screen.showRootView(), nullptr);
  screen.container().read(appRouterProvider)->go(QStringLiteral("/me"));
  ASSERT_NE(waitFor(screen, QStringLiteral("page_LearnerPage")), nullptr);
  scrollToEnd(screen);
  QQuickItem* value = waitFor(screen, QStringLiteral("meAppLanguageValue"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->property("text").toString(), QStringLiteral("English"));
  EXPECT_GT(value->mapToScene(QPointF(0, 0)).x(), screen.window().width() / 2);

  // From the keyboard: Enter on the focused row opens the picker. Escape closes it and gives the row the
  // focus back with its ring, so that Return opens the picker again.
  QQuickItem* row = find(screen, QStringLiteral("meAppLanguage"));
  row->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(&screen.window(), Qt::Key_Return);
  ASSERT_NE(waitFor(screen, QStringLiteral("languageFollow")), nullptr);
  settle(std::chrono::milliseconds(400));
  QTest::keyClick(&screen.window(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("languageFollow"))); }));
  EXPECT_TRUE(waitUntil([&] { return row->hasActiveFocus(); }));
  waitForFrame(screen.window());
  EXPECT_TRUE(focusRingShown(row));
  QTest::keyClick(&screen.window(), Qt::Key_Return);
  ASSERT_NE(waitFor(screen, QStringLiteral("languageFollow")), nullptr);
  settle(std::chrono::milliseconds(400));
  // The sheet put the focus on its first row without a ring: the first Tab shows it there, then Tab
  // reaches Arabic, Enter chooses it.
  QQuickItem* follow = find(screen, QStringLiteral("languageFollow"));
  EXPECT_TRUE(waitUntil([&] { return follow->hasActiveFocus(); }));
  QTest::keyClick(&screen.window(), Qt::Key_Tab);  // the ring on the focused row
  EXPECT_TRUE(follow->hasActiveFocus());
  QTest::keyClick(&screen.window(), Qt::Key_Tab);  // English
  QTest::keyClick(&screen.window(), Qt::Key_Tab);  // Arabic
  ASSERT_TRUE(find(screen, QStringLiteral("language_ar"))->hasActiveFocus());
  QTest::keyClick(&screen.window(), Qt::Key_Return);

  ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("languageFollow"))); }));
  EXPECT_EQ(screen.container().read(preferenceStoreProvider)->getString(QString::fromLatin1(preference_keys::kAppLocale)),
            QStringLiteral("ar"));
  // Relabelled and mirrored: the row's value is the Arabic name, at the left.
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* shownValue = find(screen, QStringLiteral("meAppLanguageValue"));
    return shownValue != nullptr && shownValue->property("text").toString() == QStringLiteral("العربية");
  }));
  settle(std::chrono::milliseconds(300));
  QQuickItem* arabic = find(screen, QStringLiteral("meAppLanguageValue"));
  EXPECT_LT(arabic->mapToScene(QPointF(0, 0)).x() + arabic->width(), screen.window().width() / 2);
  EXPECT_EQ(find(screen, QStringLiteral("meAiSettings"))->property("title").toString(), l10n::tr().aiSettings());
  EXPECT_NE(l10n::tr().aiSettings(), QStringLiteral("AI settings"));
}

TEST_F(MeScreenTest, TheRowsOpenTheirPagesAndSheetsByMouseAndKeyboard) {
  ScreenHarness screen(QStringLiteral("en"), {}, ScreenHarness::Ports::real);
  LogCapture log;
  ASSERT_NE(screen.showRootView(), nullptr);
  const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);
  const std::shared_ptr<PreferenceStore> preferences = screen.container().read(preferenceStoreProvider);
  router->go(QStringLiteral("/me"));
  ASSERT_NE(waitFor(screen, QStringLiteral("page_LearnerPage")), nullptr);
  // Without courses the card says how mastery comes about and offers neither button.
  ASSERT_NE(waitFor(screen, QStringLiteral("abilityEmpty")), nullptr);
  EXPECT_FALSE(find(screen, QStringLiteral("abilityExplain"))->isEnabled());
  EXPECT_FALSE(find(screen, QStringLiteral("abilityReset"))->isEnabled());
  scrollToEnd(screen);

  // The rows that lead to pages, and the account card's sign-in, push them over the tab.
  const std::pair<const char*, const char*> pages[] = {
      {"meAiSettings", "/me/ai-settings"}, {"meAccount", "/me/account"}, {"cardSignIn", "/me/login"}};
  for (const auto& [row, location] : pages) {
    SCOPED_TRACE(row);
    QQuickItem* tile = waitFor(screen, QString::fromLatin1(row));
    ASSERT_NE(tile, nullptr);
    scrollTo(screen, tile);
    ASSERT_TRUE(waitUntil([&] { return placed(screen, tile); }));
    click(screen, tile);
    ASSERT_TRUE(waitUntil([&] { return router->location() == QLatin1String(location); }))
        << router->location().toStdString();
    router->pop();
    ASSERT_TRUE(waitUntil([&] { return router->location() == QLatin1String("/me"); }));
    ASSERT_TRUE(waitUntil([&] {
      QQuickItem* stack = find(screen, QStringLiteral("routerStack"));
      return stack != nullptr && !stack->property("busy").toBool();
    }));
  }

  // Segment length from the keyboard: Enter opens the sheet, the 200 row stores 200.
  find(screen, QStringLiteral("meSegmentLength"))->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(&screen.window(), Qt::Key_Return);
  QQuickItem* longest = waitFor(screen, QStringLiteral("segmentLength_200"));
  ASSERT_NE(longest, nullptr);
  settle(std::chrono::milliseconds(400));
  click(screen, longest);
  ASSERT_TRUE(waitUntil([&] { return TranscriptionSettings::loadMaxChars(*preferences) == 200; }));
  ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("segmentLength_200"))); }));

  // The engine: the on-device engine chosen is stored.
  scrollTo(screen, find(screen, QStringLiteral("meEngine")));
  click(screen, find(screen, QStringLiteral("meEngine")));
  QQuickItem* onDevice = waitFor(screen, QStringLiteral("engineTile_") + SttEngineX::id(SttEngine::onDevice));
  ASSERT_NE(onDevice, nullptr);
  settle(std::chrono::milliseconds(400));
  click(screen, onDevice);
  ASSERT_TRUE(waitUntil([&] {
    return preferences->getString(QString::fromLatin1(preference_keys::kSttEngine)) == SttEngineX::id(SttEngine::onDevice);
  }));
  ASSERT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("engineTile_onDevice"))); }));

  // The speech model: with no recording its sheet opens; its close button closes it.
  scrollTo(screen, find(screen, QStringLiteral("meSpeechModel")));
  click(screen, find(screen, QStringLiteral("meSpeechModel")));
  QQuickItem* close = waitFor(screen, QStringLiteral("speechModelClose"));
  ASSERT_NE(close, nullptr);
  settle(std::chrono::milliseconds(400));
  click(screen, close);
  EXPECT_TRUE(waitUntil([&] { return !shown(find(screen, QStringLiteral("speechModelClose"))); }));
  EXPECT_TRUE(log.warnings().isEmpty()) << log.warnings().join('\n').toStdString();
}

// The shown popups of the window (sheets, dialogs, menus): the visible items of its overlay layer.
int openPopups(ScreenHarness& screen) {
  int open = 0;
  for (QQuickItem* layer : screen.window().contentItem()->childItems()) {
    if (!layer->inherits("QQuickOverlay")) continue;
    for (QQuickItem* item : layer->childItems()) open += item->isVisible() ? 1 : 0;
  }
  return open;
}

// The shown items below `root` whose objectName begins with `prefix`, or, with no prefix, the shown check
// marks below it (a sheet's current choice).
std::vector<QQuickItem*> shownEntries(QQuickItem* root, const QString& prefix) {
  std::vector<QQuickItem*> entries;
  const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
    const bool match = prefix.isEmpty() ? item->objectName().endsWith(QLatin1String("Check"))
                                        : item->objectName().startsWith(prefix);
    if (match && shown(item)) entries.push_back(item);
    for (QQuickItem* child : item->childItems()) visit(child);
  };
  visit(root);
  return entries;
}
std::vector<QQuickItem*> shownEntries(ScreenHarness& screen, const QString& prefix) {
  return shownEntries(screen.window().contentItem(), prefix);
}

std::map<QString, PreferenceValue> allPreferences(const PreferenceStore& store) {
  std::map<QString, PreferenceValue> values;
  for (const QString& key : store.keys()) values.emplace(key, *store.value(key));
  return values;
}

// One press and one release of the mouse on an entry of each picker and sheet of the tab that closes on
// a choice (and on the button that closes the speech-model sheet), the entry lying over another settings
// row of the page: the choice is stored, and the row under the pointer once the sheet has gone takes
// neither the press nor the release (no sheet opens, no other setting changes, the page does not scroll
// to it), whether the choice rebuilds the page in another language or not.
TEST_F(MeScreenTest, AChoiceThatClosesASheetActsOnceAndNotOnTheRowBeneath) {
  PlatformLocaleGuard platform("en_US.UTF-8");
  ScreenHarness screen(QStringLiteral("en"), {}, ScreenHarness::Ports::real);
  ASSERT_NE(screen.showRootView(), nullptr);
  const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);
  const std::shared_ptr<PreferenceStore> preferences = screen.container().read(preferenceStoreProvider);
  router->go(QStringLiteral("/me"));
  ASSERT_NE(waitFor(screen, QStringLiteral("page_LearnerPage")), nullptr);
  ASSERT_TRUE(stackSettles(screen));

  const struct {
    const char* row;
    const char* entryPrefix;
    const char* preference;
  } sheets[] = {
      {"meSttLanguage", "language_", preference_keys::kSttLanguage},
      {"meAiLanguage", "language_", preference_keys::kAiOutputLanguage},
      {"meSegmentLength", "segmentLength_", preference_keys::kTranscriptMaxChars},
      {"meEngine", "engineTile_", preference_keys::kSttEngine},
      // A button of the sheet (a control of the style, which takes the press itself) closes it.
      {"meSpeechModel", "speechModelClose", nullptr},
      // Last: the page is rebuilt in the language chosen.
      {"meAppLanguage", "language_", preference_keys::kAppLocale},
  };
  for (const auto& sheet : sheets) {
    SCOPED_TRACE(sheet.row);
    scrollToEnd(screen);
    QQuickItem* opener = waitFor(screen, QString::fromLatin1(sheet.row));
    ASSERT_NE(opener, nullptr);
    click(screen, opener);
    ASSERT_TRUE(waitUntil([&] { return !shownEntries(screen, QString::fromLatin1(sheet.entryPrefix)).empty(); }));
    settle(std::chrono::milliseconds(400));  // the opening transition

    // An entry over another settings row of the page (the page scrolled under the sheet until one is), not
    // the current choice where the sheet has another.
    auto* list = find(screen, QStringLiteral("meList"));
    QQuickItem* entry = nullptr;
    QQuickItem* beneath = nullptr;
    const auto findEntry = [&](bool uncheckedOnly) {
      for (QQuickItem* candidate : shownEntries(screen, QString::fromLatin1(sheet.entryPrefix))) {
        if (uncheckedOnly && !shownEntries(candidate, QString()).empty()) continue;
        const QPoint at = pointOn(candidate);
        for (const QString& name : kSettingsRows) {
          QQuickItem* row = find(screen, name);
          if (row != nullptr && row != opener && row->contains(row->mapFromScene(QPointF(at)))) {
            entry = candidate;
            beneath = row;
            return;
          }
        }
      }
    };
    for (qreal scrolled = list->property("contentY").toReal(); entry == nullptr && scrolled >= 0; scrolled -= 20) {
      list->setProperty("contentY", scrolled);
      waitForFrame(screen.window());
      findEntry(true);
      if (entry == nullptr) findEntry(false);
    }
    ASSERT_NE(entry, nullptr) << "no entry lies over another row";
    const QString beneathName = beneath->objectName();
    SCOPED_TRACE(entry->objectName().toStdString() + " over " + beneathName.toStdString());
    const qreal scrolledBefore = list->property("contentY").toReal();
    const auto before = allPreferences(*preferences);

    const QPoint at = pointOn(entry);
    QTest::mouseMove(&screen.window(), at);
    QTest::mousePress(&screen.window(), Qt::LeftButton, Qt::NoModifier, at);
    settle(std::chrono::milliseconds(60));
    QTest::mouseRelease(&screen.window(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(waitUntil([&] { return openPopups(screen) == 0; }));
    settle(std::chrono::milliseconds(800));

    // The choice, and nothing else.
    EXPECT_EQ(openPopups(screen), 0);
    EXPECT_EQ(router->location(), QStringLiteral("/me"));
    auto after = allPreferences(*preferences);
    auto unchanged = before;
    if (sheet.preference != nullptr) {
      EXPECT_EQ(after.count(QString::fromLatin1(sheet.preference)), 1U) << "the choice was not stored";
      after.erase(QString::fromLatin1(sheet.preference));
      unchanged.erase(QString::fromLatin1(sheet.preference));
    }
    EXPECT_TRUE(after == unchanged) << "another setting changed";
    // The page stays where it was (or at its new end, when the new language's page is shorter).
    list = find(screen, QStringLiteral("meList"));
    const qreal end = std::max<qreal>(0, list->property("contentHeight").toReal() - list->height());
    EXPECT_NEAR(list->property("contentY").toReal(), std::min(scrolledBefore, end), 0.5);
    EXPECT_FALSE(find(screen, beneathName)->hasActiveFocus());
  }
}

}  // namespace
