// The summary card's controller over the read-aloud service on a scripted speech engine, the ChatGPT
// hand-off over a recording clipboard and a scripted browser launcher, and recording snack ports: a new
// card's section and rate, the read-aloud language and text whatever the interface language, a speed
// chosen while speaking and while silent, the button that stops, a summary with only manual exam points,
// the four hand-off outcomes as snack bars, the removal of an exam point and the source chips; and one
// reading through the real service with the flite engine under a PulseAudio of the test's own.

#include "core/language/current_locales.h"
#include "features/lecture/widgets/summary_card_controller.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "platform/tts/qt_text_to_speech_engine.h"
#include "services/audio/playback_providers.h"
#include "services/audio/summary_tts_service.h"
#include "shared/ports/screen_ports.h"

#include "support/app_locale_guard.h"
#include "support/await.h"
#include "support/in_memory_preference_store.h"
#include "support/private_sound_server.h"
#include "support/recording_clipboard.h"
#include "support/recording_ports.h"
#include "support/scripted_dialog_port.h"
#include "support/scripted_speech_engine.h"
#include "support/scripted_url_launcher.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTextToSpeech>

using test_support::AppLocaleGuard;
using test_support::awaitTask;
using test_support::InMemoryPreferenceStore;
using test_support::RecordingClipboard;
using test_support::RecordingNavPort;
using test_support::RecordingSnackPort;
using test_support::ScriptedDialogPort;
using test_support::ScriptedLauncher;
using test_support::ScriptedSpeechEngine;
using test_support::waitUntil;

namespace {

// Lets queued work and flows between their waits run.
void settleEvents() {
  // The condition never holds, so this runs events for the whole 50 ms. Tests that expect no
  // engine call need that, since there is no event they could wait for.
  waitUntil([] { return false; }, std::chrono::milliseconds(50));
}

LectureSummaryResult summaryOf(LectureSummaryResult::Fields fields) { return LectureSummaryResult(std::move(fields)); }

// Puts the real read-aloud service on a scripted engine that logs its calls to calls_, and hands
// the service and the recording ports to the controller through provider overrides. Cards made in
// one test share the container and so the service, which is why one card can see or stop speech
// started by another.
class SummaryCardControllerTest : public ::testing::Test {
 protected:
  SummaryCardControllerTest() {
    auto engine = std::make_unique<ScriptedSpeechEngine>(calls_);
    // Kept before the move below, because the service takes ownership of the engine; the pointer
    // is good only while the service lives.
    engine_ = engine.get();
    tts_ = std::make_shared<SummaryTtsService>(std::move(engine));
    container_ = std::make_unique<rx::ProviderContainer>(std::vector<rx::Override>{
        summaryTtsServiceProvider.overrideWithValue(tts_),
        clipboardProvider.overrideWithValue(std::shared_ptr<ClipboardPort>(clipboard_)),
        urlLauncherProvider.overrideWithValue(std::shared_ptr<UrlLauncher>(launcher_)),
        preferenceStoreProvider.overrideWithValue(std::make_shared<InMemoryPreferenceStore>()),
        screenPortsProvider.overrideWithValue(ScreenPorts{nav_, snacks_, dialogs_}),
    });
  }
  ~SummaryCardControllerTest() override {
    // The card was built on the container, so it is destroyed first.
    card_.reset();
    container_.reset();
  }

  SummaryCardController& card(std::optional<LectureSummaryResult> summary) {
    // The new controller replaces the previous one, so a reference returned by an earlier call
    // dangles from here on. A test that needs two live cards has to build one of them itself.
    card_ = std::make_unique<SummaryCardController>(*container_);
    card_->setSummary(std::move(summary));
    return *card_;
  }

  // Keeps the interface in English, which literal labels such as "Source 01:05" depend on.
  AppLocaleGuard english_{QStringLiteral("en")};
  // Shared with the engine, so a test can read or clear the log while the engine goes on adding to
  // it.
  std::shared_ptr<QStringList> calls_ = std::make_shared<QStringList>();
  ScriptedSpeechEngine* engine_ = nullptr;
  std::shared_ptr<SummaryTtsService> tts_;
  std::shared_ptr<RecordingClipboard> clipboard_ = std::make_shared<RecordingClipboard>();
  std::shared_ptr<ScriptedLauncher> launcher_ = std::make_shared<ScriptedLauncher>();
  std::shared_ptr<RecordingNavPort> nav_ = std::make_shared<RecordingNavPort>();
  std::shared_ptr<RecordingSnackPort> snacks_ = std::make_shared<RecordingSnackPort>();
  std::shared_ptr<ScriptedDialogPort> dialogs_ = std::make_shared<ScriptedDialogPort>();
  std::unique_ptr<rx::ProviderContainer> container_;
  std::unique_ptr<SummaryCardController> card_;
};

TEST_F(SummaryCardControllerTest, ANewCardStartsInTheKeyPointsSectionAtTheNormalRate) {
  SummaryCardController& first = card(summaryOf({.overview = QStringLiteral("Forces")}));
  EXPECT_EQ(first.section(), 0);
  // The engine's rate and the factor on the label are different scales: 0.48 is shown as 1.0× and
  // 0.38 as 0.8×.
  EXPECT_EQ(first.rate(), 0.48);
  EXPECT_EQ(first.speedLabel(), QStringLiteral("1.0×"));
  // 4 is the last section and speed 0 the slowest row; both differ from a new card's values, so
  // the checks on the second card mean something.
  first.selectSection(4);
  first.chooseSpeed(0);
  EXPECT_EQ(first.section(), 4);
  EXPECT_EQ(first.speedLabel(), QStringLiteral("0.8×"));
  QList<bool> current;
  // Exactly one row is marked as current, and it follows the rate just chosen.
  for (const QVariant& row : first.speeds()) current << row.toMap().value(QStringLiteral("current")).toBool();
  EXPECT_EQ(current, (QList<bool>{true, false, false, false}));
  // Out of range: nothing changes.
  first.selectSection(5);
  // The speed rows are 0 to 3, so 4 is the first index past the end.
  first.chooseSpeed(4);
  EXPECT_EQ(first.section(), 4);
  EXPECT_EQ(first.rate(), 0.38);

  // The page opened again builds a new card.
  SummaryCardController& second = card(summaryOf({.overview = QStringLiteral("Forces")}));
  // Both cards use the same container, so section and rate belong to the controller and do not
  // carry over to the next card.
  EXPECT_EQ(second.section(), 0);
  EXPECT_EQ(second.rate(), 0.48);
}

TEST_F(SummaryCardControllerTest, ReadsInTheSummarysLanguageWhateverTheInterfaceLanguage) {
  struct Case {
    const char* label;
    QString outputLang;
    QStringList expected;
  };
  // A start sends stop first, even when nothing is being spoken, and sets language, rate and pitch
  // before speak. The spoken words come from the message table of the output language, not from
  // the English interface.
  const Case cases[] = {
      {"no output language: Traditional Chinese", QString(),
       {"stop", "language zh-TW", "rate 0.48", "pitch 1", "speak 課堂摘要。 Forces 重點。 第 1 點：F=ma"}},
      {"Japanese", QStringLiteral("ja"),
       {"stop", "language ja-JP", "rate 0.48", "pitch 1", "speak 授業の要約です。 Forces 要点です。 ポイント 1：F=ma"}},
      {"English", QStringLiteral("en"),
       {"stop", "language en-US", "rate 0.48", "pitch 1", "speak Class summary. Forces Key points. Point 1: F=ma"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The service and the log live on from case to case. The second toggle of each pass leaves the
    // service silent, so the next pass starts speech instead of stopping it.
    calls_->clear();
    SummaryCardController& controller = card(summaryOf(
        {.overview = QStringLiteral("Forces"), .keyPoints = {QStringLiteral("F=ma")}, .outputLang = c.outputLang}));
    EXPECT_TRUE(controller.canReadAloud());
    controller.toggleReadAloud();
    settleEvents();
    EXPECT_EQ(*calls_, c.expected);
    EXPECT_TRUE(controller.speaking());
    // The button stops.
    calls_->clear();
    controller.toggleReadAloud();
    settleEvents();
    // Stopping sends a single call, with none of the start's settings after it.
    EXPECT_EQ(*calls_, QStringList{"stop"});
    EXPECT_FALSE(controller.speaking());
  }
}

TEST_F(SummaryCardControllerTest, ASpeedChosenWhileSpeakingReadsAgainFromTheStart) {
  SummaryCardController& controller = card(summaryOf({.overview = QStringLiteral("Forces"), .outputLang = "en"}));
  QSignalSpy speaking(&controller, &SummaryCardController::speakingChanged);

  // Silent: only the rate is stored.
  controller.chooseSpeed(2);
  settleEvents();
  EXPECT_TRUE(calls_->isEmpty());
  EXPECT_EQ(controller.rate(), 0.58);

  controller.toggleReadAloud();
  settleEvents();
  ASSERT_TRUE(controller.speaking());
  // At least one signal, not an exact count: the state after the signals is what matters.
  EXPECT_GE(speaking.count(), 1);
  // Cleared so that the list below holds only what the change of speed causes.
  calls_->clear();
  controller.chooseSpeed(3);
  settleEvents();
  // Row 3 is rate 0.72. The text begins with the intro again because the whole utterance is sent
  // anew, not continued from where it was.
  EXPECT_EQ(*calls_, (QStringList{"stop", "language en-US", "rate 0.72", "pitch 1", "speak Class summary. Forces"}));
  EXPECT_EQ(controller.speedLabel(), QStringLiteral("1.5×"));
  EXPECT_TRUE(controller.speaking());

  // The utterance ends by itself: the button turns back to play, a speed only changes the rate.
  emit engine_->completed();
  // No events are run between the signal and this check: the controller has to be silent as soon
  // as completed() has been delivered.
  EXPECT_FALSE(controller.speaking());
  calls_->clear();
  controller.chooseSpeed(1);
  settleEvents();
  EXPECT_TRUE(calls_->isEmpty());
  EXPECT_EQ(controller.rate(), 0.48);
}

TEST_F(SummaryCardControllerTest, ACardFollowsSpeechAnotherCardStarted) {
  // Built here and not with card(), which would destroy this card when the second one is made.
  SummaryCardController first(*container_);
  first.setSummary(summaryOf({.overview = QStringLiteral("Forces"), .outputLang = "en"}));
  first.toggleReadAloud();
  settleEvents();
  ASSERT_TRUE(first.speaking());
  SummaryCardController& second = card(summaryOf({.overview = QStringLiteral("Waves"), .outputLang = "en"}));
  // The second card was made after the speech began, so it has to take the state from the service
  // and not wait for a change signal.
  EXPECT_TRUE(second.speaking());
  // Its button stops the speech.
  calls_->clear();
  second.toggleReadAloud();
  settleEvents();
  // The toggle goes by the service's state, so the second card sends a stop although its own
  // summary was never read. The first card then falls silent as well.
  EXPECT_EQ(*calls_, QStringList{"stop"});
  EXPECT_FALSE(first.speaking());
}

TEST_F(SummaryCardControllerTest, OnlyManualExamPointsLeaveNothingToReadOrHandOver) {
  SummaryCardController& controller =
      card(summaryOf({.manualExamPoints = {QStringLiteral("Derive F=ma")}, .outputLang = "en"}));
  EXPECT_FALSE(controller.canReadAloud());
  EXPECT_TRUE(controller.keyPoints().isEmpty());
  // With nothing to read, the toggle does not reach the engine at all; even the stop that normally
  // opens a start is absent from the log.
  controller.toggleReadAloud();
  controller.openAssistant();
  settleEvents();
  EXPECT_TRUE(calls_->isEmpty());
  EXPECT_EQ(snacks_->texts(), QStringList{l10n::tr().assistantEmpty()});
  // This test never sets the clipboard, so this is the text the recording clipboard starts with;
  // finding it unchanged shows that an empty hand-off does not overwrite the user's copy.
  EXPECT_EQ(clipboard_->text_, QStringLiteral("what the user copied before"));
  EXPECT_TRUE(launcher_->opened_.isEmpty());
}

TEST_F(SummaryCardControllerTest, TheAssistantsOutcomesShowAsSnackBars) {
  const AppLocalizations& t = l10n::tr();
  struct Case {
    const char* label;
    QString overview;
    bool launches;
    QString snack;
    bool copied;
    bool prefilled;
  };
  // The summary goes to the clipboard before the browser matters, so a failed launch still leaves
  // it copied. An overview of 6000 characters opens the page without a query, and the user is told
  // that the text was only copied.
  const Case cases[] = {
      {"prefilled", QStringLiteral("Forces and motion."), true, t.assistantPrefilled(), true, true},
      {"too long for the address", QString(6000, QLatin1Char('x')), true, t.assistantCopiedOnly(), true, false},
      {"nothing to hand over", QStringLiteral("  "), true, t.assistantEmpty(), false, false},
      {"the browser did not open", QStringLiteral("Forces and motion."), false, t.assistantLaunchFailed(), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    launcher_->answer_ = c.launches;
    launcher_->opened_.clear();
    // Emptied so that a copy left by the previous case cannot pass for this one's.
    clipboard_->text_.clear();
    // The snack port is shared by the cases and keeps earlier entries, so each case counts from
    // here.
    const int before = int(snacks_->shown().size());
    SummaryCardController& controller = card(summaryOf({.overview = c.overview, .outputLang = "en"}));
    controller.openAssistant();
    settleEvents();
    ASSERT_EQ(snacks_->shown().size(), before + 1);
    EXPECT_EQ(snacks_->texts().last(), c.snack);
    // The blank overview trims to an empty string, which any text contains; the second condition
    // keeps that case from counting as copied.
    EXPECT_EQ(clipboard_->text_.contains(c.overview.trimmed()) && !clipboard_->text_.isEmpty(), c.copied);
    // The launcher records attempts, so the launch that fails counts as one too.
    EXPECT_EQ(launcher_->opened_.size(), c.snack == t.assistantEmpty() ? 0 : 1);
    if (!launcher_->opened_.isEmpty()) {
      // A query on the opened address is the sign that the text was handed over in it.
      EXPECT_EQ(launcher_->opened_.first().hasQuery(), c.prefilled);
    }
  }
}

TEST_F(SummaryCardControllerTest, RemovingAnExamPointHandsTheShortenedSummaryToThePage) {
  SummaryCardController& controller = card(summaryOf({.overview = QStringLiteral("Forces"),
                                                      .examPoints = {"A1", "A2", "A3"},
                                                      .manualExamPoints = {"M1"}}));
  QStringList tiles;
  // A tile's index counts within its own list: M1 is the fourth tile but has index 0 among the
  // manual points.
  for (const QVariant& tile : controller.examPoints()) {
    const QVariantMap row = tile.toMap();
    tiles << QStringLiteral("%1%2 %3")
                 .arg(row.value("manual").toBool() ? "m" : "a")
                 .arg(row.value("index").toInt())
                 .arg(row.value("text").toString());
  }
  EXPECT_EQ(tiles, (QStringList{"a0 A1", "a1 A2", "a2 A3", "m0 M1"}));

  QSignalSpy updated(&controller, &SummaryCardController::examPointsUpdated);
  controller.removeExamPoint(false, 1);
  controller.removeExamPoint(true, 3);  // no such tile
  // Only the first removal emits. The manual list holds one point, so index 3 is out of range
  // there, although M1 is fourth among all the tiles.
  ASSERT_EQ(updated.count(), 1);
  const QVariant value = updated.first().first();
  // value() returns a default-constructed object when the type does not match, so the type is
  // checked first to keep a wrong payload from looking like an empty summary.
  ASSERT_EQ(value.metaType(), QMetaType::fromType<LectureSummaryResult>());
  const auto stored = value.value<LectureSummaryResult>();
  EXPECT_EQ(stored.examPoints(), (QStringList{"A1", "A3"}));
  EXPECT_EQ(stored.manualExamPoints(), QStringList{"M1"});
  EXPECT_EQ(stored.overview(), QStringLiteral("Forces"));
  // The card shows what the page stores and hands back.
  EXPECT_EQ(controller.examPoints().size(), 4);
}

TEST_F(SummaryCardControllerTest, SourceChipsSeekToTheirSegments) {
  SummaryCardController& controller = card(summaryOf({.overview = QStringLiteral("Forces"), .sourceSegmentIds = {9, 4}}));
  // Segment 9 is known and starts at 65'400 ms; segment 4 is absent, so its chip has no start time
  // to seek to.
  controller.setSegments({QVariantMap{{"segmentId", 3}, {"startMs", 0}}, QVariantMap{{"segmentId", 9}, {"startMs", 65'400}}});
  QStringList labels;
  QList<bool> seekable;
  for (const QVariant& chip : controller.sources()) {
    labels << chip.toMap().value("label").toString();
    seekable << chip.toMap().value("seekable").toBool();
  }
  // The chips keep the order of the source ids, not that of the segments. 65'400 ms is 65 whole
  // seconds, shown as 01:05.
  EXPECT_EQ(labels, (QStringList{"Source 01:05", "Source #4"}));
  EXPECT_EQ(seekable, (QList<bool>{true, false}));

  QSignalSpy seeks(&controller, &SummaryCardController::seekRequested);
  // Tapping a chip without a known start emits nothing, so the one signal below comes from segment
  // 9.
  controller.tapSource(4);
  controller.tapSource(9);
  ASSERT_EQ(seeks.count(), 1);
  // The seek uses the exact start, not the 65'000 ms that the label would suggest.
  EXPECT_EQ(seeks.first().first().toLongLong(), 65'400);
}

TEST(SummaryCardReadAloudTest, TheCardReadsThroughFliteUntilTheEnd) {
  if (!QTextToSpeech::availableEngines().contains(QStringLiteral("flite"))) GTEST_SKIP() << "no flite engine";
  // flite plays in this process, into a sound server of the test's own: beside other tests, not after them.
  test_support::PrivateSoundServer server;
  if (!server.up()) GTEST_SKIP() << "no PulseAudio of the test's own";
  // Done before the engine is made, so that its playback goes to this server.
  server.useInThisProcess();
  AppLocaleGuard english(QStringLiteral("en"));
  auto engine = std::make_unique<QtTextToSpeechEngine>(QStringLiteral("flite"));
  QStringList endings;
  // Connected while the test still holds the engine; the connections outlast the move into the
  // service because the engine object stays the same.
  QObject::connect(engine.get(), &TextToSpeechEngine::completed, [&] { endings << QStringLiteral("completed"); });
  QObject::connect(engine.get(), &TextToSpeechEngine::failed, [&](const QString& why) { endings << why; });
  const auto service = std::make_shared<SummaryTtsService>(std::move(engine));
  rx::ProviderContainer container({summaryTtsServiceProvider.overrideWithValue(service)});
  {
    SummaryCardController card(container);
    // Read as "Class summary. Plants turn light into sugar in their leaves."
    card.setSummary(LectureSummaryResult(
        {.overview = QStringLiteral("Plants turn light into sugar in their leaves."), .outputLang = QStringLiteral("en")}));
    QList<bool> published;
    // Records the state at each signal, so the checks below see the whole course of the reading
    // and not just its end.
    QObject::connect(&card, &SummaryCardController::speakingChanged, [&] { published << card.speaking(); });
    card.toggleReadAloud();
    // The reading happens in real time, so the wait allows 20 seconds and ends as soon as the
    // engine reports completion or failure.
    ASSERT_TRUE(waitUntil([&] { return !endings.isEmpty(); }, std::chrono::seconds(20)));
    // Only this exact message, as the sole ending, leads to a skip; another failure goes on to the
    // check below and fails it.
    if (endings == QStringList{QStringLiteral("Audio streaming error.")}) {
      GTEST_SKIP() << "Qt 6.4's flite plug-in failed on an empty last piece of samples";
    }
    // Comparing the whole list also rules out a second ending or an error beside the completion.
    EXPECT_EQ(endings, QStringList{QStringLiteral("completed")});
    EXPECT_FALSE(card.speaking());
    // last() must not be called on an empty list.
    ASSERT_FALSE(published.isEmpty());
    EXPECT_TRUE(published.contains(true));
    EXPECT_FALSE(published.last());
  }
  // Disposed of after the inner scope has destroyed the card, so no controller is still listening
  // to the service.
  awaitTask(service->dispose());
}

}  // namespace
