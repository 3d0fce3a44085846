// The Me tab's flows over the real database in a temporary data root, the real AI tasks asking a
// loopback model server, the real language preferences and scripted dialogs: the ability card's
// explanation and reset, the language picker, and the speech settings rows.

#include "core/language/locale_prefs_notifier.h"
#include "features/me/presentation/learner_view_model.h"
#include "features/me/widgets/ability_card_view_model.h"
#include "features/me/widgets/language_picker_sheet.h"
#include "features/recording/recording_activity.h"
#include "features/recording/recording_session_notifier.h"
#include "l10n/l10n.h"
#include "models/course_providers.h"
#include "models/quiz_providers.h"
#include "platform/preference_keys.h"
#include "services/speech/transcription_settings.h"
#include "shared/dialogs/speech_settings_sheets.h"
#include "shared/ports/screen_ports.h"

#include "../knowledge/knowledge_fixture.h"

#include "support/await.h"
#include "support/in_memory_preference_store.h"
#include "support/in_memory_secure_store.h"
#include "support/recording_ports.h"
#include "support/recording_session_rig.h"
#include "support/scripted_dialog_port.h"

#include <gtest/gtest.h>

using test_support::awaitTask;
using test_support::ScriptedResponse;
using test_support::waitUntil;

namespace {

// Runs the ability card and learner view models against a real database, with a loopback server
// answering for the model and test doubles for dialogs, snacks, navigation and preferences. A test
// queues dialog answers and model replies first, then awaits a flow, then reads what the doubles
// recorded and what the database or preferences now hold. The doubles are shared by every
// container a test makes, so their records add up across containers. View models are tied to the
// container they were built on and must be released before it goes.
class MeFlowsTest : public test_support::KnowledgeDataTest {
 protected:
  void SetUp() override {
    // The base fixture comes first, because the courses and nodes below are written to the
    // database it provides.
    KnowledgeDataTest::SetUp();
    makeContainer(withModel(baseOverrides()));
    // Two courses, the newer first in the list: its points are stronger than the older course's.
    older = addCourse(QStringLiteral("Organic Chemistry"), 0);
    // The last argument orders the courses: 10 is newer than 0, so this one heads the list, and a
    // test that adds a course with 20 puts it ahead of both.
    first = addCourse(QStringLiteral("Cell Biology"), 10);
    const qint64 firstRoot = addNode(first, QStringLiteral("Cells"), std::nullopt, QStringLiteral("confirmed"));
    // Only the child nodes get a learner state, the root none. With Chirality below that makes
    // three states in all, two of them in this course.
    addState(addNode(first, QStringLiteral("Membranes"), firstRoot, QStringLiteral("confirmed")), 0.5);
    addState(addNode(first, QStringLiteral("Ribosomes"), firstRoot, QStringLiteral("confirmed")), 0.75);
    const qint64 olderRoot = addNode(older, QStringLiteral("Bonds"), std::nullopt, QStringLiteral("confirmed"));
    // Mastery 0.0 gives the older course 0 percent, which makes it the weaker one without putting
    // it first in the list.
    addState(addNode(older, QStringLiteral("Chirality"), olderRoot, QStringLiteral("confirmed")), 0.0);
  }
  void TearDown() override {
    // Both view models were built on *container_, so they are dropped before the base fixture
    // tears down.
    card.reset();
    learner.reset();
    KnowledgeDataTest::TearDown();
  }

  // Used alone, these overrides leave the application's own AI gateway in place; wrapped in
  // withModel, they send model requests to the loopback server.
  std::vector<rx::Override> baseOverrides() {
    return {
        preferenceStoreProvider.overrideWithValue(std::shared_ptr<PreferenceStore>(preferences)),
        secureStoreProvider.overrideWithValue(std::make_shared<test_support::InMemorySecureStore>()),
        screenPortsProvider.overrideWithValue(ScreenPorts{nav, snacks, dialogs}),
        // What the start-up hands in: whether the recording session is under way.
        recordingUnderWayOverride(),
    };
  }

  // A learner state that is due only in three days.
  void addState(qint64 nodeId, double mastery) {
    StudentNodeStatesCompanion::InsertOptions options;
    options.mastery = mastery;
    // Three days ahead keeps the point out of today's due count, so the reset test can see the
    // count rise from 0.
    const QDateTime due = QDateTime::currentDateTime().addDays(3);
    awaitTask(database_->studentNodeStates().insert(StudentNodeStatesCompanion::insert(nodeId, due, at(0), options)));
  }
  qint64 learnerStates() { return test_support::rowCount(*database_, QStringLiteral("student_node_states")); }
  // Writes the consent straight to the preferences, so explainFlow reaches the model without a
  // scripted dialog answer.
  void giveConsent() { preferences->setBool(QLatin1String(preference_keys::kConsentLlmTranscript), true); }

  // Rows load asynchronously, so this waits for both courses and for a percentage above 0 in the
  // first. It suits only the two courses from SetUp; a test with another number of courses, or a
  // first course at 0 percent, has to build the card itself.
  AbilityCardViewModel& openCard() {
    card = std::make_unique<AbilityCardViewModel>(*container_);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
    // return a reference.
    EXPECT_TRUE(waitUntil([&] { return card->rows().size() == 2 && card->rows().at(0).percent > 0; }));
    return *card;
  }
  // Replaces an earlier view model, and binds the new one to whichever container is current at the
  // time of the call.
  LearnerViewModel& openLearner() {
    learner = std::make_unique<LearnerViewModel>(*container_);
    return *learner;
  }
  // The model's reply is a JSON object; the text under "explanation" is what the card then shows.
  static ScriptedResponse explanation(const std::string& text) { return modelReply({{"explanation", text}}); }

  // The doubles are created with the fixture object, before SetUp hands them to the first
  // container.
  std::shared_ptr<test_support::InMemoryPreferenceStore> preferences =
      std::make_shared<test_support::InMemoryPreferenceStore>();
  std::shared_ptr<test_support::RecordingNavPort> nav = std::make_shared<test_support::RecordingNavPort>();
  std::shared_ptr<test_support::RecordingSnackPort> snacks = std::make_shared<test_support::RecordingSnackPort>();
  std::shared_ptr<test_support::ScriptedDialogPort> dialogs = std::make_shared<test_support::ScriptedDialogPort>();
  // Empty until a test opens one. Reset it before calling makeContainer again, as it still refers
  // to the container it was built on.
  std::unique_ptr<AbilityCardViewModel> card;
  std::unique_ptr<LearnerViewModel> learner;
  qint64 first = 0;
  qint64 older = 0;
};

TEST_F(MeFlowsTest, TheCardShowsEveryCoursesReadinessAndExplainsTheFirstCourse) {
  AbilityCardViewModel& ability = openCard();
  EXPECT_EQ(ability.rows().at(0).courseId, first);
  EXPECT_EQ(ability.rows().at(0).percent, 63);  // (50 + 75) / 2, rounded
  EXPECT_EQ(ability.rows().at(1).courseId, older);
  EXPECT_EQ(ability.rows().at(1).percent, 0);
  EXPECT_TRUE(ability.canExplain());

  // Refused consent: nothing asked of the model, nothing shown.
  dialogs->answerNext(false);
  // The answer is queued before the flow starts, since awaitTask returns only when the flow has
  // finished.
  awaitTask(ability.explainFlow());
  EXPECT_TRUE(server_.requests().isEmpty());
  EXPECT_TRUE(snacks->shown().isEmpty());
  EXPECT_FALSE(ability.explaining());

  // The first course of the list, though the older one has the weaker point.
  giveConsent();
  server_.enqueue(explanation("Membranes need work."));
  awaitTask(ability.explainFlow());
  // Asserted because promptOf(0) below needs a recorded request to read.
  ASSERT_EQ(server_.requests().size(), 1);
  const QString prompt = promptOf(0);
  EXPECT_TRUE(prompt.contains(QStringLiteral("Cell Biology"))) << prompt.toStdString();
  EXPECT_TRUE(prompt.contains(QStringLiteral("Membranes")));
  // Chirality belongs to the older course, so its absence shows that the prompt is limited to the
  // first course's points.
  EXPECT_FALSE(prompt.contains(QStringLiteral("Chirality")));
  EXPECT_EQ(ability.explanation(), QStringLiteral("Membranes need work."));
  EXPECT_FALSE(ability.explaining());
  EXPECT_TRUE(snacks->shown().isEmpty());
}

TEST_F(MeFlowsTest, ExplainWithoutPointsOrWithAFailingModelSaysSoAndEnds) {
  giveConsent();
  // A first course without counting points.
  const qint64 newest = addCourse(QStringLiteral("Art History"), 20);
  // openCard() would not do here: it waits for exactly two rows and a first percentage above 0,
  // while this list has three rows and starts with a course that has no points.
  card = std::make_unique<AbilityCardViewModel>(*container_);
  ASSERT_TRUE(waitUntil([&] { return card->rows().size() == 3; }));
  ASSERT_EQ(card->rows().at(0).courseId, newest);
  awaitTask(card->explainFlow());
  // Comparing the whole list also proves that exactly one snack was shown.
  EXPECT_EQ(snacks->texts(), QStringList{l10n::tr().noAnalyzableNodes()});
  EXPECT_TRUE(server_.requests().isEmpty());
  EXPECT_FALSE(card->explaining());
  EXPECT_EQ(card->explanation(), std::nullopt);

  // The model fails: explainFailed with the error's text; the flag is cleared.
  const qint64 root = addNode(newest, QStringLiteral("Styles"), std::nullopt, QStringLiteral("confirmed"));
  // The card is not rebuilt, so the next explainFlow call has to pick up this new point by itself;
  // otherwise it would report missing points again instead of the model's failure.
  addState(addNode(newest, QStringLiteral("Baroque"), root, QStringLiteral("confirmed")), 0.25);
  server_.enqueue(ScriptedResponse::withStatus(400));
  awaitTask(card->explainFlow());
  ASSERT_EQ(snacks->shown().size(), 2);
  // With an empty argument this is the message without its error text. A shown text that starts
  // with it and is longer must carry the error's own words, which holds as long as the placeholder
  // stands at the end of the message.
  const QString failed = l10n::tr().explainFailed(QString());
  EXPECT_TRUE(snacks->shown().last().text.startsWith(failed)) << snacks->shown().last().text.toStdString();
  EXPECT_GT(snacks->shown().last().text.size(), failed.size());
  // A failing model offers no action, unlike the missing key, whose snack leads to the settings.
  EXPECT_TRUE(snacks->shown().last().actionLabel.isEmpty());
  EXPECT_FALSE(card->explaining());
}

TEST_F(MeFlowsTest, WithoutAnAiKeyTheSnackStaysAndLeadsToTheAiSettings) {
  // The application's own gateway, with no key stored.
  makeContainer(baseOverrides());
  giveConsent();
  // Opened after makeContainer, so the card uses the container that has the application's own
  // gateway.
  AbilityCardViewModel& ability = openCard();
  awaitTask(ability.explainFlow());
  ASSERT_EQ(snacks->shown().size(), 1);
  const SnackRequest missing = snacks->shown().first();
  EXPECT_EQ(missing.duration, SnackDuration::standard);
  EXPECT_EQ(missing.pointsTo, QStringLiteral("/me/ai-settings"));
  EXPECT_EQ(missing.actionLabel, l10n::tr().goToSettings());
  // Asserted because the next line calls the action.
  ASSERT_TRUE(missing.onAction);
  missing.onAction();
  // The list holds a single push, made by the action; the flow itself did not navigate.
  EXPECT_EQ(nav->calls(), QStringList{QStringLiteral("push /me/ai-settings")});
  EXPECT_FALSE(ability.explaining());
  EXPECT_TRUE(server_.requests().isEmpty());
}

TEST_F(MeFlowsTest, ResetForgetsTheModelOnlyWhenConfirmed) {
  giveConsent();
  AbilityCardViewModel& ability = openCard();
  server_.enqueue(explanation("Membranes need work."));
  awaitTask(ability.explainFlow());
  // Membranes, Ribosomes and Chirality: the three states added in SetUp. The explanation fetched
  // just before gives the reset something to clear.
  const qint64 states = learnerStates();
  ASSERT_EQ(states, 3);

  dialogs->answerNext(false);
  awaitTask(ability.resetFlow());
  const ConfirmDialogRequest asked = dialogs->shown().last();
  EXPECT_EQ(asked.title, l10n::tr().resetAbilityModelConfirm());
  EXPECT_EQ(asked.body, l10n::tr().resetAbilityModelBody());
  EXPECT_EQ(asked.cancelLabel, l10n::tr().cancel());
  EXPECT_EQ(asked.confirmLabel, l10n::tr().reset());
  // A declined dialog leaves both the stored states and the explanation on the card as they were.
  EXPECT_EQ(learnerStates(), states);
  EXPECT_EQ(ability.explanation(), QStringLiteral("Membranes need work."));

  // A reset that fails: genericError; nothing reloaded, the explanation stays.
  awaitTask(database_->customStatement(QStringLiteral(
      "CREATE TEMP TRIGGER fail_reset BEFORE DELETE ON student_node_states BEGIN SELECT RAISE(ABORT, 'refused'); END")));
  // Confirmed this time, but the trigger aborts the delete, so all three states remain and the
  // readiness stays at 63.
  dialogs->answerNext(true);
  awaitTask(ability.resetFlow());
  EXPECT_EQ(snacks->texts(), QStringList{l10n::tr().genericError()});
  EXPECT_EQ(learnerStates(), states);
  EXPECT_EQ(ability.rows().at(0).percent, 63);
  EXPECT_EQ(ability.explanation(), QStringLiteral("Membranes need work."));
  // Dropped here, or the successful reset below would fail in the same way.
  awaitTask(database_->customStatement(QStringLiteral("DROP TRIGGER fail_reset")));

  // The due counts, as the today tab watches them: nothing is due before the reset, every point after.
  QMap<qint64, int> due;
  // The map is declared before the subscription and so outlives it, which matters because the
  // callback writes to it by reference.
  const rx::Subscription dueCounts = container_->listen(todayDueProvider, [&](const rx::AsyncValue<QMap<qint64, int>>& value) {
    // Loading and error values are skipped, so the map keeps the last good counts.
    if (value.hasValue() && !value.hasError()) due = value.value();
  });
  // QMap::value returns 0 for a missing key too, so without waiting for the key the check for 0
  // below would pass before any count had arrived.
  ASSERT_TRUE(waitUntil([&] { return due.contains(first); }));
  EXPECT_EQ(due.value(first), 0);
  dialogs->answerNext(true);
  awaitTask(ability.resetFlow());
  // The reset covers every course: the older course's state is gone as well.
  EXPECT_EQ(learnerStates(), 0);
  EXPECT_EQ(snacks->texts().last(), l10n::tr().abilityModelReset());
  EXPECT_EQ(ability.explanation(), std::nullopt);
  // The rows catch up with the database asynchronously, hence the wait. With no states left, the
  // first course falls from 63 to 0.
  EXPECT_TRUE(waitUntil([&] { return ability.rows().at(0).percent == 0; }));
  EXPECT_EQ(ability.rows().at(0).fill, 0.0);
  // Membranes and Ribosomes count as due once they have no state; the root node does not, so the
  // count is 2 and not 3.
  EXPECT_TRUE(waitUntil([&] { return due.value(first) == 2; })) << due.value(first);
}

TEST_F(MeFlowsTest, WithoutCoursesTheCardOffersNothing) {
  std::vector<rx::Override> overrides = withModel(baseOverrides());
  // The database still holds the two courses from SetUp; only the list provider is made to answer
  // with none.
  overrides.push_back(coursesListProvider.overrideWith(
      [](rx::Ref&) -> QCoro::Task<std::vector<Course>> { co_return std::vector<Course>(); }));
  makeContainer(std::move(overrides));
  giveConsent();
  card = std::make_unique<AbilityCardViewModel>(*container_);
  // Waits for the list to have loaded, so the checks below see a list that is empty and not one
  // still on its way.
  ASSERT_TRUE(waitUntil([&] { return container_->read(coursesListProvider).hasValue(); }));
  EXPECT_FALSE(card->hasCourses());
  EXPECT_TRUE(card->rows().empty());
  EXPECT_FALSE(card->canExplain());
  EXPECT_FALSE(card->canReset());
  // Asked all the same (a key held down as the list emptied): nothing is asked or shown.
  awaitTask(card->explainFlow());
  EXPECT_TRUE(dialogs->shown().isEmpty());
  EXPECT_TRUE(snacks->shown().isEmpty());
}

TEST_F(MeFlowsTest, TheLanguagePickerWritesThroughItsSetter) {
  // This view context has its own scripted dialogs, so answers are queued on it and not on the
  // fixture's port.
  const auto view = std::make_shared<test_support::FakeViewContext>(preferences);
  QList<std::optional<QString>> written;
  // The coroutine reaches its captures through the closure, so the setter must stay alive until
  // each awaited call has finished; as a local of the test it does.
  const LanguageSetter setter = [&written](std::optional<QString> tag) -> QCoro::Task<void> {
    written.append(tag);
    co_return;
  };
  // Dismissed: nothing written.
  view->dialogs().answerNextView(std::nullopt);
  awaitTask(showLanguagePickerSheet(*view, QStringLiteral("zh-Hant"), QStringLiteral("follow"), setter, QStringLiteral("T")));
  EXPECT_TRUE(written.isEmpty());
  const NamedViewRequest& sheet = view->dialogs().viewsShown().last();
  EXPECT_EQ(sheet.name, QString::fromLatin1(me_sheet_files::kLanguagePicker));
  EXPECT_TRUE(sheet.dismissible);
  EXPECT_EQ(sheet.arguments.value(QStringLiteral("title")), QStringLiteral("T"));
  const QVariantList rows = sheet.arguments.value(QStringLiteral("rows")).toList();
  // The follow row comes first, with eleven more after it; the current tag zh-Hant is the last and
  // the only one of the two ends that is checked.
  ASSERT_EQ(rows.size(), 12);
  EXPECT_EQ(rows.first().toMap().value(QStringLiteral("label")), QStringLiteral("follow"));
  EXPECT_FALSE(rows.first().toMap().value(QStringLiteral("checked")).toBool());
  EXPECT_TRUE(rows.last().toMap().value(QStringLiteral("checked")).toBool());

  // The marked row again: written again. The follow row: removed.
  view->dialogs().answerNextView(QVariant(QStringLiteral("zh-Hant")));
  awaitTask(showLanguagePickerSheet(*view, QStringLiteral("zh-Hant"), QStringLiteral("follow"), setter, QStringLiteral("T")));
  // An empty string is the follow row's value and reaches the setter as nullopt. That differs from
  // a nullopt answer, which means the sheet was dismissed and does not call the setter.
  view->dialogs().answerNextView(QVariant(QString()));
  awaitTask(showLanguagePickerSheet(*view, QStringLiteral("zh-Hant"), QStringLiteral("follow"), setter, QStringLiteral("T")));
  // Three sheets but two writes: the dismissed one added nothing.
  EXPECT_EQ(written, (QList<std::optional<QString>>{QStringLiteral("zh-Hant"), std::nullopt}));
}

TEST_F(MeFlowsTest, TheLanguageRowsWriteTheirOwnPreference) {
  LearnerViewModel& me = openLearner();
  const QString appKey = QString::fromLatin1(preference_keys::kAppLocale);
  const QString sttKey = QString::fromLatin1(preference_keys::kSttLanguage);
  const QString aiKey = QString::fromLatin1(preference_keys::kAiOutputLanguage);

  dialogs->answerNextView(QVariant(QStringLiteral("es")));
  awaitTask(me.languageFlow(LearnerViewModel::LanguageKind::stt));
  EXPECT_EQ(preferences->getString(sttKey), QStringLiteral("es"));
  // The preference holds the tag, while the row shows the language under its own name.
  EXPECT_EQ(me.sttLanguage(), QStringLiteral("Español"));
  const NamedViewRequest stt = dialogs->viewsShown().last();
  EXPECT_EQ(stt.arguments.value(QStringLiteral("title")), l10n::tr().transcriptionLanguage());
  // The transcription row's follow label refers to the app's language; the app row further down
  // uses the device's label instead.
  EXPECT_EQ(stt.arguments.value(QStringLiteral("rows")).toList().first().toMap().value(QStringLiteral("label")),
            me.texts().appFollow);

  dialogs->answerNextView(QVariant(QStringLiteral("ja")));
  awaitTask(me.languageFlow(LearnerViewModel::LanguageKind::ai));
  EXPECT_EQ(preferences->getString(aiKey), QStringLiteral("ja"));
  EXPECT_EQ(me.aiLanguage(), QStringLiteral("日本語"));

  // The app row: its follow row names the device's language and removes the preference.
  preferences->setString(appKey, QStringLiteral("de"));
  // The value was written directly to the store, so the notifier has to reload before the flow can
  // start from it.
  awaitTask(container_->read(localePrefsProvider.notifier)->reload());
  dialogs->answerNextView(QVariant(QString()));
  awaitTask(me.languageFlow(LearnerViewModel::LanguageKind::app));
  const NamedViewRequest app = dialogs->viewsShown().last();
  EXPECT_EQ(app.arguments.value(QStringLiteral("title")), l10n::tr().appLanguage());
  EXPECT_EQ(app.arguments.value(QStringLiteral("rows")).toList().first().toMap().value(QStringLiteral("label")),
            me.texts().deviceFollow);
  // Following the device means that no key is stored, not that an empty value is.
  EXPECT_FALSE(preferences->contains(appKey));
  // The transcription language set earlier is untouched, so removing one row's preference does not
  // reach another's.
  EXPECT_EQ(preferences->getString(sttKey), QStringLiteral("es"));
}

TEST_F(MeFlowsTest, TheSpeechRowsStoreWhatTheirSheetsReturn) {
  LearnerViewModel& me = openLearner();
  dialogs->answerNextView(std::nullopt);
  awaitTask(me.segmentLengthFlow());
  // A dismissed sheet must leave the key absent rather than store a default.
  EXPECT_FALSE(preferences->contains(QString::fromLatin1(preference_keys::kTranscriptMaxChars)));
  dialogs->answerNextView(QVariant(200));
  awaitTask(me.segmentLengthFlow());
  // Read back through the settings' own loader, so the stored form is checked against the code
  // that reads it.
  EXPECT_EQ(TranscriptionSettings::loadMaxChars(*preferences), 200);
  EXPECT_EQ(dialogs->viewsShown().last().name, QString::fromLatin1(speech_sheet_files::kSegmentLength));

  const QString engineKey = QString::fromLatin1(preference_keys::kSttEngine);
  // Starting from a stored engine shows that a dismissed sheet keeps the earlier choice.
  preferences->setString(engineKey, QStringLiteral("whisperCloud"));
  dialogs->answerNextView(std::nullopt);
  awaitTask(me.engineFlow());
  EXPECT_EQ(preferences->getString(engineKey), QStringLiteral("whisperCloud"));
  dialogs->answerNextView(SttEngineX::id(SttEngine::onDevice));
  awaitTask(me.engineFlow());
  EXPECT_EQ(preferences->getString(engineKey), SttEngineX::id(SttEngine::onDevice));
  EXPECT_EQ(dialogs->viewsShown().last().name, QString::fromLatin1(speech_sheet_files::kEngine));
  // Two segment-length sheets and two engine sheets make four.
  EXPECT_EQ(dialogs->viewsShown().size(), 4);  // no Whisper-model sheet after the on-device engine

  // The Whisper engine goes on to its model's sheet, opened on the stored model.
  preferences->setString(QString::fromLatin1(preference_keys::kWhisperModel), WhisperModelX::name(WhisperModel::medium));
  dialogs->answerNextView(std::nullopt);
  // Called directly, with the sheet dismissed, so only the follow-up sheet is added to the count:
  // 4 becomes 5.
  awaitTask(LearnerViewModel::afterEngineChosen(me.context(), SttEngine::whisper));
  ASSERT_EQ(dialogs->viewsShown().size(), 5);
  EXPECT_EQ(dialogs->viewsShown().last().name, QString::fromLatin1(speech_sheet_files::kWhisperModel));
  EXPECT_EQ(dialogs->viewsShown().last().arguments.value(QStringLiteral("current")),
            WhisperModelX::name(WhisperModel::medium));
  // The on-device engine has no follow-up sheet, so the count stays at 5.
  awaitTask(LearnerViewModel::afterEngineChosen(me.context(), SttEngine::onDevice));
  EXPECT_EQ(dialogs->viewsShown().size(), 5);
}

TEST_F(MeFlowsTest, TheSpeechModelSheetWaitsForTheEndOfARecording) {
  // No session alive: the sheet opens, and no session is built to find that out.
  LearnerViewModel& me = openLearner();
  dialogs->answerNextView(std::nullopt);
  awaitTask(me.speechModelFlow());
  ASSERT_EQ(dialogs->viewsShown().size(), 1);
  EXPECT_EQ(dialogs->viewsShown().last().name, QString::fromLatin1(speech_sheet_files::kSpeechModel));
  // Asks whether the provider exists instead of reading it, since a read would build the very
  // session this rules out.
  EXPECT_FALSE(container_->exists(recordingSessionProvider));

  // A paused recording: the message, no sheet.
  learner.reset();
  // The learner view model is released just above because makeContainer below replaces the
  // container it was built on.
  test_support::RecordingSessionRig rig(root_);
  std::vector<rx::Override> overrides = rig.overrides();
  for (rx::Override& override : withModel(baseOverrides())) overrides.push_back(std::move(override));
  makeContainer(std::move(overrides));
  // Initialization has to finish before the quota update, which changes only rows that already
  // exist.
  awaitTask(container_->future(databaseInitProvider));
  // Nothing used out of 1000000 minutes, so the quota does not keep the recording from starting.
  awaitTask(database_->customStatement(QStringLiteral("UPDATE usage_quotas SET used_minutes = 0, total_minutes = 1000000")));
  // Held until the end of the test so that the session provider has a listener while the session
  // is started, paused and stopped.
  const rx::Subscription keep = container_->listen(recordingSessionProvider, [](const RecordingSessionState&) {});
  const std::shared_ptr<RecordingSessionNotifier> session = container_->read(recordingSessionProvider.notifier);
  awaitTask(session->start(std::nullopt));
  awaitTask(session->toggleRecording());
  // Toggling a started session pauses it. If the start failed instead, the session's error message
  // is printed with the failure.
  ASSERT_EQ(session->state().status, RecordingSessionStatus::paused) << session->state().errorMessage.value_or("").toStdString();
  LearnerViewModel& busy = openLearner();
  awaitTask(busy.speechModelFlow());
  EXPECT_EQ(snacks->texts(), QStringList{l10n::tr().speechModelBusy()});
  // Still the one sheet from the first half: the dialog port is shared by both containers, so a
  // second sheet would make this 2.
  EXPECT_EQ(dialogs->viewsShown().size(), 1);
  // Ends the paused session while its container and rig are still there.
  awaitTask(session->stop());
}

}  // namespace
