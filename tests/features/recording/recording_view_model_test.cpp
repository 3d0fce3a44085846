// The recording screen's view model over the real recording session (a scripted recorder and speech
// provider, the real database in a temporary data root) with recording navigation and snack ports and a
// scripted dialog port: starting (consent, busy guard, the settings load, the course), ending, closing,
// the AI hand-off, leaving by another path, the deep link's language, the segment-length and engine
// sheets, and the error messages with the way to the system's sound settings.

#include "features/recording/presentation/recording_view_model.h"
#include "features/recording/recording_session_notifier.h"
#include "l10n/l10n.h"
#include "models/course_providers.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"
#include "services/speech/live/stt_notice.h"
#include "services/speech/stt_engine.h"
#include "services/speech/transcription_settings.h"
#include "services/storage/app_data_dir.h"
#include "shared/dialogs/speech_settings_sheets.h"
#include "shared/ports/screen_ports.h"

#include "support/app_locale_guard.h"
#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/fixed_data_root.h"
#include "support/in_memory_preference_store.h"
#include "support/recording_ports.h"
#include "support/recording_session_rig.h"
#include "support/recording_settings_launcher.h"
#include "support/scripted_dialog_port.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>

using namespace std::chrono_literals;
using test_support::awaitTask;
using test_support::waitUntil;

namespace {

class RecordingViewModelTest : public test_support::TempDatabaseTest {
 protected:
  void SetUp() override {
    TempDatabaseTest::SetUp();
    const QString root = awaitTask(AppDataDir::path());
    rig = std::make_unique<test_support::RecordingSessionRig>(root);
    prepareRig(*rig);
    std::vector<rx::Override> overrides = rig->overrides();
    recorder = rig->recorder;
    provider = rig->provider;
    overrides.push_back(dataRootProvider.overrideWithValue(std::make_shared<test_support::FixedDataRoot>(root)));
    overrides.push_back(preferenceStoreProvider.overrideWithValue(std::shared_ptr<PreferenceStore>(preferences)));
    overrides.push_back(screenPortsProvider.overrideWithValue(ScreenPorts{nav, snacks, dialogs}));
    overrides.push_back(systemSettingsLauncherProvider.overrideWithValue(std::shared_ptr<SystemSettingsLauncher>(settings)));
    container = std::make_unique<rx::ProviderContainer>(std::move(overrides));
    database = container->read(databaseProvider);
    awaitTask(container->future(databaseInitProvider));
    awaitTask(database->customStatement(
        QStringLiteral("UPDATE usage_quotas SET used_minutes = 0, total_minutes = 1000000")));
  }

  void TearDown() override {
    viewModel.reset();
    // A screen closed while recording stops the recording by itself: that stop ends before the session
    // and the database go.
    EXPECT_TRUE(waitUntil([&] { return !state().isActive() && !state().recordingId; }));
    container.reset();
    database.reset();
    rig.reset();
    TempDatabaseTest::TearDown();
  }

  // Sets what the rig's overrides are made with.
  virtual void prepareRig(test_support::RecordingSessionRig&) {}

  // A view model as the page makes it, its settings loaded.
  RecordingViewModel& open(std::optional<qint64> courseId = std::nullopt, const QString& lang = QString()) {
    viewModel = std::make_unique<RecordingViewModel>(*container);
    viewModel->setLang(lang);
    if (courseId) viewModel->setCourseIdValue(QVariant(*courseId));
    awaitTask(viewModel->loadSettings());
    EXPECT_TRUE(viewModel->settingsLoaded());
    return *viewModel;
  }

  std::shared_ptr<RecordingSessionNotifier> session() { return container->read(recordingSessionProvider.notifier); }
  RecordingSessionState state() { return container->read(recordingSessionProvider); }

  void recordWithConsent() {
    preferences->setValue(QString::fromLatin1(preference_keys::kConsentClassroomRecording), true);
    rig->clock->advance(1s);  // a file name of its own
    awaitTask(viewModel->toggleFlow());
    ASSERT_EQ(state().status, RecordingSessionStatus::recording) << state().errorMessage.value_or("").toStdString();
  }

  QString rowStatus(qint64 id) {
    const SqlResult result = awaitTask(
        database->customSelect(QStringLiteral("SELECT status FROM recordings WHERE id = %1").arg(id)));
    return result.rows.empty() ? QString() : result.rows.at(0).at(0).text();
  }
  qint64 count(const QString& table) {
    const SqlResult result = awaitTask(database->customSelect(QStringLiteral("SELECT COUNT(*) FROM ") + table));
    return result.rows.at(0).at(0).integer();
  }

  std::shared_ptr<test_support::InMemoryPreferenceStore> preferences =
      std::make_shared<test_support::InMemoryPreferenceStore>();
  std::shared_ptr<test_support::RecordingNavPort> nav = std::make_shared<test_support::RecordingNavPort>();
  std::shared_ptr<test_support::RecordingSnackPort> snacks = std::make_shared<test_support::RecordingSnackPort>();
  std::shared_ptr<test_support::ScriptedDialogPort> dialogs = std::make_shared<test_support::ScriptedDialogPort>();
  std::shared_ptr<test_support::RecordingSettingsLauncher> settings =
      std::make_shared<test_support::RecordingSettingsLauncher>();
  std::unique_ptr<test_support::RecordingSessionRig> rig;
  std::shared_ptr<test_support::ScriptedSpeechProvider> provider;
  test_support::FakeAudioRecorder* recorder = nullptr;
  std::unique_ptr<rx::ProviderContainer> container;
  std::shared_ptr<AppDatabase> database;
  std::unique_ptr<RecordingViewModel> viewModel;

 private:
  test_support::AppLocaleGuard english_{QStringLiteral("en")};
};

TEST_F(RecordingViewModelTest, NothingStartsBeforeTheSettingsLoadAndTwoQuickPressesStartOneRecording) {
  const qint64 before = count(QStringLiteral("recordings"));
  viewModel = std::make_unique<RecordingViewModel>(*container);
  preferences->setValue(QString::fromLatin1(preference_keys::kConsentClassroomRecording), true);
  EXPECT_FALSE(viewModel->controlStates().microphone);
  awaitTask(viewModel->toggleFlow());
  EXPECT_EQ(state().status, RecordingSessionStatus::idle);
  EXPECT_EQ(count(QStringLiteral("recordings")), before);

  TranscriptionSettings::saveMaxChars(*preferences, 200);
  preferences->setValue(QString::fromLatin1(preference_keys::kSttLanguage), QStringLiteral("de"));
  awaitTask(viewModel->loadSettings());
  EXPECT_EQ(state().sourceLang, TranscriptionSettings::load(*preferences));
  EXPECT_EQ(state().maxChars, 200);

  viewModel->toggleMicrophone();
  EXPECT_TRUE(viewModel->busy());
  viewModel->toggleMicrophone();  // finds busy set
  ASSERT_TRUE(waitUntil([&] { return !viewModel->busy(); }));
  EXPECT_EQ(state().status, RecordingSessionStatus::recording);
  EXPECT_EQ(count(QStringLiteral("recordings")), before + 1);

  // Pressed while recording: pauses, then resumes, without asking again.
  awaitTask(viewModel->toggleFlow());
  EXPECT_EQ(state().status, RecordingSessionStatus::paused);
  awaitTask(viewModel->toggleFlow());
  EXPECT_EQ(state().status, RecordingSessionStatus::recording);
  EXPECT_TRUE(dialogs->shown().isEmpty());
}

TEST_F(RecordingViewModelTest, RefusedConsentStartsNothingAndClearsBusy) {
  open();
  const qint64 before = count(QStringLiteral("recordings"));
  dialogs->answerNext(false);
  awaitTask(viewModel->toggleFlow());
  EXPECT_EQ(dialogs->shown().size(), 1);
  EXPECT_FALSE(viewModel->busy());
  EXPECT_EQ(state().status, RecordingSessionStatus::idle);
  EXPECT_EQ(count(QStringLiteral("recordings")), before);
}

TEST_F(RecordingViewModelTest, OpenedForACourseTheNewLectureBelongsToIt) {
  const qint64 courseId = awaitTask(container->read(courseActionsProvider)->createCourse(
      QStringLiteral("Cell Biology"), QString(), QString()));
  open(courseId);
  ASSERT_TRUE(waitUntil([&] { return viewModel->title() == QLatin1String("Cell Biology"); }));
  recordWithConsent();
  const qint64 recordingId = *state().recordingId;
  const SqlResult link = awaitTask(database->customSelect(
      QStringLiteral("SELECT course_id FROM lecture_courses WHERE recording_id = %1").arg(recordingId)));
  ASSERT_EQ(link.rows.size(), 1);
  EXPECT_EQ(link.rows.at(0).at(0).integer(), courseId);
}

TEST_F(RecordingViewModelTest, ACourseIdThatIsNoWholeNumberOrUnknownGivesANewClass) {
  open();
  for (const QVariant& value : {QVariant(QStringLiteral("x")), QVariant(2.5), QVariant(), QVariant(987)}) {
    viewModel->setCourseIdValue(value);
    EXPECT_EQ(viewModel->title(), QStringLiteral("New class"));
  }
  viewModel->setCourseIdValue(QVariant(QStringLiteral("3")));
  EXPECT_EQ(viewModel->courseId(), std::nullopt);
}

TEST_F(RecordingViewModelTest, ADeepLinkLanguageCountsOnlyWhenItIsOneOfTheList) {
  open(std::nullopt, QStringLiteral("xx"));
  EXPECT_EQ(state().sourceLang, TranscriptionSettings::load(*preferences));
  viewModel.reset();
  ASSERT_TRUE(waitUntil([&] { return state().sourceLang == QLatin1String("zh-TW"); }));  // a new session
  open(std::nullopt, QStringLiteral("es"));
  EXPECT_EQ(state().sourceLang, QStringLiteral("es"));
  // A language chosen on the screen switches the session and is not stored.
  viewModel->chooseLanguage(QStringLiteral("ja"));
  ASSERT_TRUE(waitUntil([&] { return state().sourceLang == QLatin1String("ja"); }));
  EXPECT_NE(TranscriptionSettings::load(*preferences), QStringLiteral("ja"));
}

TEST_F(RecordingViewModelTest, EndOpensTheLectureInPlaceOfTheScreen) {
  open();
  recordWithConsent();
  const qint64 id = *state().recordingId;
  awaitTask(viewModel->endFlow());
  EXPECT_EQ(nav->calls(), QStringList{QStringLiteral("replace /lectures/%1").arg(id)});
  EXPECT_EQ(rowStatus(id), QStringLiteral("completed"));
}

TEST_F(RecordingViewModelTest, EndWithoutARecordingAndTheCrossLeave) {
  open();
  awaitTask(viewModel->endFlow());
  EXPECT_EQ(nav->calls(), QStringList{QStringLiteral("pop")});

  recordWithConsent();
  const qint64 id = *state().recordingId;
  awaitTask(viewModel->closeFlow());
  EXPECT_EQ(nav->calls(), (QStringList{QStringLiteral("pop"), QStringLiteral("pop")}));
  EXPECT_EQ(rowStatus(id), QStringLiteral("completed"));
}

// A stop that cannot write the lecture's row (the data folder turned read-only under the database) leaves
// it for the next start to finish from its file, and says so however the screen is left. End and the AI
// hand-off then open no lecture and send nothing to the cloud: the screen stays, and its notice tells it;
// the cross leaves with a snack that tells it. A stop that completes the row says nothing.
TEST_F(RecordingViewModelTest, AStopThatCannotCompleteTheRowIsToldAndHandsNothingOn) {
  open();
  const QString notSaved = l10n::tr().recordingNotSavedYet(QStringLiteral("Tallowin"));
  awaitTask(database->customStatement(
      QStringLiteral("CREATE TRIGGER refuse_completion BEFORE UPDATE OF status ON recordings "
                     "BEGIN SELECT RAISE(ABORT, 'unable to open database file'); END")));
  const struct {
    const char* name;
    std::function<void()> leave;
    QString navigation;  // %1: the recording's id; empty for none (the screen stays)
  } cases[] = {
      {"End", [&] { awaitTask(viewModel->endFlow()); }, QString()},
      {"the cross", [&] { awaitTask(viewModel->closeFlow()); }, QStringLiteral("pop")},
      {"the AI hand-off",
       [&] {
         dialogs->answerNext(true);
         awaitTask(viewModel->aiTranscriptionFlow());
       },
       QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open();
    recordWithConsent();
    const qint64 id = *state().recordingId;
    const qsizetype snacksBefore = snacks->shown().size();
    const QStringList navigationBefore = nav->calls();
    c.leave();
    EXPECT_EQ(rowStatus(id), QStringLiteral("recording"));
    EXPECT_EQ(state().status, RecordingSessionStatus::idle);
    if (c.navigation.isEmpty()) {
      EXPECT_EQ(nav->calls(), navigationBefore);
      EXPECT_EQ(snacks->shown().size(), snacksBefore);
      EXPECT_EQ(viewModel->captureIssue(), notSaved);
      EXPECT_TRUE(viewModel->captureIssueIsError());
      EXPECT_FALSE(viewModel->controlStates().end);
      EXPECT_FALSE(viewModel->controlStates().aiTranscription);
    } else {
      ASSERT_EQ(snacks->shown().size(), snacksBefore + 1);
      EXPECT_EQ(snacks->shown().last().text, notSaved);
      EXPECT_EQ(snacks->shown().last().style, SnackStyle::error);
      EXPECT_EQ(nav->calls().last(), c.navigation.arg(id));
    }
  }

  awaitTask(database->customStatement(QStringLiteral("DROP TRIGGER refuse_completion")));
  open();
  recordWithConsent();
  EXPECT_TRUE(viewModel->captureIssue().isEmpty()) << "a new start clears the notice";
  const qint64 id = *state().recordingId;
  const qsizetype snacksBefore = snacks->shown().size();
  awaitTask(viewModel->endFlow());
  EXPECT_EQ(rowStatus(id), QStringLiteral("completed"));
  EXPECT_EQ(snacks->shown().size(), snacksBefore);
  EXPECT_EQ(nav->calls().last(), QStringLiteral("replace /lectures/%1").arg(id));
}

// The level reaches the page from its own connection to the recording service: it changes the page's
// level several times a second while the session's state, which every other value of the page is made
// of, is not published again for it.
TEST_F(RecordingViewModelTest, TheLevelReachesThePageWithoutAnUpdateOfTheSession) {
  open();
  recordWithConsent();
  int published = 0;
  const rx::Subscription counting =
      container->listen(recordingSessionProvider, [&](const RecordingSessionState&) { ++published; });
  QSignalSpy levels(viewModel.get(), &RecordingViewModel::amplitudeChanged);
  for (const double dbfs : {-30.0, -9.0}) {
    const double before = viewModel->amplitude();
    recorder->amplitudeDbfs = dbfs;
    ASSERT_TRUE(waitUntil([&] { return viewModel->amplitude() != before; }));
  }
  EXPECT_GE(levels.size(), 2);
  EXPECT_EQ(published, 0);
  // The end takes the bars' level back to nothing.
  awaitTask(viewModel->endFlow());
  EXPECT_EQ(viewModel->amplitude(), 0.0);
}

// The screen with the session's tick running, as in the application.
class RecordingViewModelTickingTest : public RecordingViewModelTest {
 protected:
  void prepareRig(test_support::RecordingSessionRig& rig) override { rig.tickInterval = 5ms; }
};

// Each property of the screen notifies when its value changes, and only then, wherever the change comes
// from: the level, which changes several times a second while recording, notifies itself alone (were the
// other properties to notify with it, every binding of the page would be evaluated again each time), the
// tick notifies the time alone, and each step of a recording notifies what it changes and nothing else.
// The steps change every property at least once, so a property added later that never notifies fails
// here (give it a step).
TEST_F(RecordingViewModelTickingTest, EachPropertyNotifiesWhenItsValueChangesAndOnlyThen) {
  const qint64 courseId = awaitTask(container->read(courseActionsProvider)->createCourse(
      QStringLiteral("Cell Biology"), QString(), QString()));
  open();
  recordWithConsent();
  struct Watched {
    QMetaProperty property;
    std::unique_ptr<QSignalSpy> spy;
    QVariant value;
  };
  std::vector<Watched> watched;
  const QMetaObject* meta = viewModel->metaObject();
  for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    if (property.isConstant()) continue;
    ASSERT_TRUE(property.hasNotifySignal()) << property.name();
    watched.push_back({property, std::make_unique<QSignalSpy>(viewModel.get(), property.notifySignal()),
                       property.read(viewModel.get())});
  }
  QSet<QString> everChanged;
  // The properties that changed since the last look, and those that notified.
  const auto look = [&] {
    QStringList changed;
    QStringList notified;
    for (Watched& w : watched) {
      const QVariant now = w.property.read(viewModel.get());
      if (now != w.value) changed << QString::fromLatin1(w.property.name());
      if (!w.spy->isEmpty()) notified << QString::fromLatin1(w.property.name());
      w.value = now;
      w.spy->clear();
    }
    for (const QString& name : changed) everChanged.insert(name);
    return std::pair{changed, notified};
  };

  // The level, at two heights (polled every few milliseconds, it is published again and again), while
  // the session ticks.
  for (const double dbfs : {-30.0, -9.0}) {
    const double before = viewModel->amplitude();
    recorder->amplitudeDbfs = dbfs;
    ASSERT_TRUE(waitUntil([&] { return viewModel->amplitude() != before; }));
    waitUntil([] { return false; }, 30ms);
  }
  {
    const auto [changed, notified] = look();
    EXPECT_EQ(changed, QStringList{QStringLiteral("amplitude")});
    EXPECT_EQ(notified, changed) << "the level alone";
  }

  const QString notSaved = l10n::tr().recordingNotSavedYet(QStringLiteral("Tallowin"));
  const struct {
    const char* name;
    std::function<void()> step;
  } steps[] = {
      {"a second of sound",
       [&] {
         const QString before = viewModel->elapsedText();
         rig->clock->advance(1s);
         recorder->push(test_support::tonePcm(1.0, 0.1));
         ASSERT_TRUE(waitUntil([&] { return viewModel->elapsedText() != before; }));
         waitUntil([] { return false; }, 30ms);
       }},
      {"a model the recogniser refused",
       [&] {
         const SttNotice damaged = SttNotice::modelDamaged();
         provider->stream->addError(damaged.message, damaged.kind);
         ASSERT_TRUE(waitUntil([&] { return viewModel->body() == QLatin1String("recordingOnly"); }));
       }},
      {"a line",
       [&] {
         TranscriptEvent line;
         line.text = QStringLiteral("Good morning.");
         line.isFinal = true;
         provider->stream->add(line);
         ASSERT_TRUE(waitUntil([&] { return viewModel->body() == QLatin1String("list"); }));
       }},
      {"the course",
       [&] {
         viewModel->setCourseIdValue(QVariant(courseId));
         ASSERT_TRUE(waitUntil([&] { return viewModel->title() == QLatin1String("Cell Biology"); }));
       }},
      {"the deep link's language", [&] { viewModel->setLang(QStringLiteral("ja")); }},
      {"another length", [&] { session()->setMaxChars(200); }},
      {"a pause", [&] { awaitTask(viewModel->toggleFlow()); }},
      {"another language", [&] { awaitTask(session()->setSourceLang(QStringLiteral("ja"))); }},
      {"an end that cannot complete the row",
       [&] {
         awaitTask(database->customStatement(
             QStringLiteral("CREATE TRIGGER refuse_completion BEFORE UPDATE OF status ON recordings "
                            "BEGIN SELECT RAISE(ABORT, 'unable to open database file'); END")));
         awaitTask(viewModel->endFlow());
         ASSERT_EQ(viewModel->captureIssue(), notSaved);
       }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.step();
    const auto [changed, notified] = look();
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(notified, changed);
  }
  for (const Watched& w : watched) {
    const QString name = QString::fromLatin1(w.property.name());
    // With one engine on this platform the engine's label cannot change here.
    if (name == QLatin1String("engineLabel") && TranscriptionSettings::enginesOfThisPlatform().size() < 2) continue;
    EXPECT_TRUE(everChanged.contains(name)) << w.property.name() << " changed in no step: give it one";
  }
}

TEST_F(RecordingViewModelTest, TheAiHandOffStopsOnlyWhenConfirmed) {
  open();
  recordWithConsent();
  const qint64 id = *state().recordingId;
  dialogs->answerNext(false);
  awaitTask(viewModel->aiTranscriptionFlow());
  EXPECT_EQ(state().status, RecordingSessionStatus::recording);
  EXPECT_TRUE(nav->calls().isEmpty());
  EXPECT_EQ(dialogs->shown().last().title, l10n::tr().aiSttConfirmTitle());
  EXPECT_EQ(dialogs->shown().last().confirmLabel, l10n::tr().startTranscription());

  dialogs->answerNext(true);
  awaitTask(viewModel->aiTranscriptionFlow());
  EXPECT_EQ(nav->calls(), QStringList{QStringLiteral("replace /lectures/%1?stt=1").arg(id)});
  EXPECT_EQ(rowStatus(id), QStringLiteral("completed"));
}

TEST_F(RecordingViewModelTest, LeavingByAnotherPathCompletesTheRecording) {
  open();
  recordWithConsent();
  const qint64 id = *state().recordingId;
  viewModel.reset();  // e.g. the shell's import went to another tab
  EXPECT_TRUE(waitUntil([&] { return rowStatus(id) == QLatin1String("completed"); })) << rowStatus(id).toStdString();
}

// The recogniser's refusal of the speech model is a notice of the page, told apart by its kind (its text
// may be in the language the interface had when the recogniser was prepared): its strip shows it for as
// long as the page lives (a tick's update of the session does not take it away), no snack bar that would
// outlive the page carries it, and a capture issue, more urgent, goes before it. A new recording asks the
// recogniser again.
TEST_F(RecordingViewModelTest, TheDamagedModelIsANoticeOfThePageNotASnack) {
  open();
  recordWithConsent();
  EXPECT_EQ(viewModel->captureIssue(), QString());
  SttNotice damaged;
  {
    test_support::AppLocaleGuard arabic(QStringLiteral("ar"));
    damaged = SttNotice::modelDamaged();
  }
  ASSERT_NE(damaged.message, SttNotice::modelDamaged().message);
  provider->stream->addError(damaged.message, damaged.kind);
  ASSERT_TRUE(waitUntil([&] { return viewModel->captureIssue() == damaged.message; }));
  EXPECT_FALSE(viewModel->captureIssueIsError());
  EXPECT_EQ(viewModel->captureIssueIcon(), QStringLiteral("info"));
  awaitTask(viewModel->toggleFlow());  // a pause: the session's next update
  ASSERT_EQ(state().status, RecordingSessionStatus::paused);
  EXPECT_EQ(viewModel->captureIssue(), damaged.message) << "the next update took the notice away";
  EXPECT_TRUE(snacks->shown().isEmpty()) << snacks->shown().first().text.toStdString();

  awaitTask(viewModel->closeFlow());
  recordWithConsent();
  EXPECT_EQ(viewModel->captureIssue(), QString());
}

// Without a usable on-device model (its download failed, the recogniser refused or lost it) the page's
// centre does not say that it listens: it says that the audio is recorded, to be transcribed afterwards,
// until another engine is chosen or the next recording starts; the page's strip says why, and no snack
// bar (which would cover the level meter). A model still downloading is no such case: a snack tells it.
TEST_F(RecordingViewModelTest, WithoutAUsableModelThePageSaysTheAudioIsRecordedForLater) {
  open();
  const struct {
    const char* name;
    SttNotice notice;
    bool noModel;
    bool snack;  // else the page's strip tells it
  } cases[] = {
      {"downloading", SttNotice::modelDownloading(LiveSttEngine::whisperBase), false, true},
      {"download failed", SttNotice::modelFailed(), true, false},
      {"damaged", SttNotice::modelDamaged(), true, false},
      {"recogniser did not start", SttNotice::recogniserNotStarted(), true, false},
      {"another version", SttNotice::modelOtherVersion(), true, false},
      {"recogniser lost", SttNotice::recogniserLost(), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recordWithConsent();
    const QString language = viewModel->languageLabel();
    const QStringList recordingOnly = recording_screen::hintLines(l10n::tr().recordingWithoutLiveText(language));
    const QStringList listening = recording_screen::hintLines(l10n::tr().listeningHint(language));
    ASSERT_EQ(recordingOnly.size(), 2);
    EXPECT_EQ(viewModel->body(), QStringLiteral("listening"));
    EXPECT_EQ(viewModel->hintLines(), listening);
    const qsizetype snacksBefore = snacks->shown().size();
    provider->stream->addError(c.notice.message, c.notice.kind);
    ASSERT_TRUE(waitUntil([&] { return snacks->shown().size() > snacksBefore || !viewModel->captureIssue().isEmpty(); }));
    EXPECT_EQ(snacks->shown().size(), snacksBefore + (c.snack ? 1 : 0));
    EXPECT_EQ(viewModel->body(), c.noModel ? QStringLiteral("recordingOnly") : QStringLiteral("listening"));
    EXPECT_EQ(viewModel->hintLines(), c.noModel ? recordingOnly : listening);
    EXPECT_EQ(viewModel->captureIssue(), c.snack ? QString() : c.notice.message);
    if (c.noModel) {
      // Another engine tells again whether a live transcript comes.
      dialogs->answerNextView(SttEngineX::id(SttEngine::onDevice));
      awaitTask(viewModel->engineFlow());
      EXPECT_EQ(viewModel->body(), QStringLiteral("listening"));
      EXPECT_EQ(viewModel->captureIssue(), QString());
      provider->stream->addError(c.notice.message, c.notice.kind);
      ASSERT_TRUE(waitUntil([&] { return viewModel->body() == QLatin1String("recordingOnly"); }));
    }
    awaitTask(viewModel->endFlow());
    EXPECT_EQ(viewModel->body(), QStringLiteral("ready"));
  }
}

// One notice of the live transcript at a time: the snack bar saying that the model downloads and the
// live transcript starts when it finishes goes when the strip says that none comes; a snack bar of
// something else stays.
TEST_F(RecordingViewModelTest, TheDownloadsSnackGoesWhenTheStripSaysNoLiveTranscriptComes) {
  open();
  const SttNotice downloading = SttNotice::modelDownloading(LiveSttEngine::whisperBase);
  const struct {
    const char* name;
    SttNotice outcome;
    QStringList withdrawn;
  } cases[] = {
      {"download failed", SttNotice::modelFailed(), {downloading.message}},
      {"another version", SttNotice::modelOtherVersion(), {downloading.message}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recordWithConsent();
    const QStringList before = snacks->withdrawn();
    provider->stream->addError(downloading.message, downloading.kind);
    ASSERT_TRUE(waitUntil([&] { return !snacks->shown().isEmpty() && snacks->shown().last().text == downloading.message; }));
    provider->stream->addError(c.outcome.message, c.outcome.kind);
    ASSERT_TRUE(waitUntil([&] { return viewModel->captureIssue() == c.outcome.message; }));
    EXPECT_EQ(snacks->withdrawn().mid(before.size()), c.withdrawn);
    awaitTask(viewModel->endFlow());
  }
  // A failure of the provider in between replaced the download's snack bar: nothing is taken away.
  recordWithConsent();
  const qsizetype withdrawn = snacks->withdrawn().size();
  provider->stream->addError(downloading.message, downloading.kind);
  provider->stream->addError(QStringLiteral("The network is down"));
  ASSERT_TRUE(waitUntil([&] { return snacks->shown().last().text == QLatin1String("The network is down"); }));
  provider->stream->addError(SttNotice::modelFailed().message, SttNotice::modelFailed().kind);
  ASSERT_TRUE(waitUntil([&] { return viewModel->captureIssue() == SttNotice::modelFailed().message; }));
  EXPECT_EQ(snacks->withdrawn().size(), withdrawn);
  awaitTask(viewModel->endFlow());
}

TEST_F(RecordingViewModelTest, ErrorsShowOnceAndAPermissionProblemStays) {
  open();
  recordWithConsent();
  provider->stream->addError(QStringLiteral("The speech model is being downloaded"));
  provider->stream->addError(QStringLiteral("The speech model is being downloaded"));
  ASSERT_TRUE(waitUntil([&] { return !snacks->shown().isEmpty(); }));
  waitUntil([] { return false; }, 50ms);
  ASSERT_EQ(snacks->shown().size(), 1);
  EXPECT_EQ(snacks->shown().first().duration, SnackDuration::standard);
  EXPECT_TRUE(snacks->shown().first().actionLabel.isEmpty());
  awaitTask(viewModel->closeFlow());

  // A refused microphone in German: its own message counts as a permission problem.
  test_support::AppLocaleGuard german(QStringLiteral("de"));
  recorder->permission = false;
  awaitTask(viewModel->toggleFlow());
  ASSERT_EQ(state().status, RecordingSessionStatus::error);
  ASSERT_EQ(snacks->shown().size(), 2);
  const SnackRequest permission = snacks->shown().last();
  EXPECT_TRUE(recording_screen::isPermissionError(permission.text)) << permission.text.toStdString();
  EXPECT_EQ(permission.duration, SnackDuration::untilDismissed);
  // Its action opens the system's sound settings.
  EXPECT_EQ(permission.actionLabel, l10n::tr().goToSettings());
  ASSERT_TRUE(permission.onAction);
  EXPECT_EQ(settings->opened, 0);
  permission.onAction();
  EXPECT_EQ(settings->opened, 1);

  // A system without such settings: the snack stays, with no action.
  settings->available = false;
  test_support::AppLocaleGuard french(QStringLiteral("fr"));
  awaitTask(viewModel->toggleFlow());
  ASSERT_EQ(snacks->shown().size(), 3);
  EXPECT_EQ(snacks->shown().last().duration, SnackDuration::untilDismissed);
  EXPECT_TRUE(snacks->shown().last().actionLabel.isEmpty());
  EXPECT_FALSE(snacks->shown().last().onAction);
}

TEST_F(RecordingViewModelTest, TheLengthSheetsChoiceIsStoredAndUsedAtOnce) {
  TranscriptionSettings::saveMaxChars(*preferences, 80);
  open();
  recordWithConsent();
  // Dismissed: the length stays.
  dialogs->answerNextView(std::nullopt);
  awaitTask(viewModel->lengthFlow());
  ASSERT_EQ(dialogs->viewsShown().size(), 1);
  EXPECT_EQ(dialogs->viewsShown().last().name, QString::fromLatin1(speech_sheet_files::kSegmentLength));
  EXPECT_EQ(state().maxChars, 80);

  dialogs->answerNextView(QVariant(200));
  awaitTask(viewModel->lengthFlow());
  EXPECT_EQ(state().maxChars, 200);
  EXPECT_EQ(TranscriptionSettings::loadMaxChars(*preferences), 200);
  EXPECT_EQ(viewModel->lengthLabel(), TranscriptionSettings::maxCharsLabel(200));
  EXPECT_EQ(state().status, RecordingSessionStatus::recording);
}

TEST_F(RecordingViewModelTest, AnEngineChosenWhileRecordingRestartsRecognitionOnce) {
  const QString engineKey = QString::fromLatin1(preference_keys::kSttEngine);
  preferences->setString(engineKey, QStringLiteral("whisperCloud"));
  open();
  const auto initializations = [&] {
    return provider->calls.filter(QRegularExpression(QStringLiteral("^initialize "))).size();
  };

  // Before a recording: stored, nothing restarted.
  dialogs->answerNextView(SttEngineX::id(SttEngine::onDevice));
  awaitTask(viewModel->engineFlow());
  EXPECT_EQ(preferences->getString(engineKey).value_or(QString()), SttEngineX::id(SttEngine::onDevice));
  EXPECT_EQ(initializations(), 0);

  recordWithConsent();
  const qsizetype started = initializations();
  // Dismissed while recording: nothing stored, nothing restarted.
  preferences->setString(engineKey, QStringLiteral("whisperCloud"));
  dialogs->answerNextView(std::nullopt);
  awaitTask(viewModel->engineFlow());
  EXPECT_EQ(preferences->getString(engineKey).value_or(QString()), QStringLiteral("whisperCloud"));
  EXPECT_EQ(initializations(), started);

  dialogs->answerNextView(SttEngineX::id(SttEngine::onDevice));
  awaitTask(viewModel->engineFlow());
  EXPECT_EQ(preferences->getString(engineKey).value_or(QString()), SttEngineX::id(SttEngine::onDevice));
  EXPECT_EQ(initializations(), started + 1);
  EXPECT_EQ(state().status, RecordingSessionStatus::recording);
  EXPECT_EQ(viewModel->engineLabel(), l10n::tr().engineOnDevice());
  EXPECT_EQ(dialogs->viewsShown().last().name, QString::fromLatin1(speech_sheet_files::kEngine));

  // Paused: stored, recognition left as it is.
  awaitTask(viewModel->toggleFlow());
  ASSERT_EQ(state().status, RecordingSessionStatus::paused);
  dialogs->answerNextView(SttEngineX::id(SttEngine::onDevice));
  awaitTask(viewModel->engineFlow());
  EXPECT_EQ(initializations(), started + 1);
}

TEST_F(RecordingViewModelTest, SegmentActionsWriteThroughTheSession) {
  open();
  recordWithConsent();
  TranscriptEvent event;
  event.text = QStringLiteral("teh cell membrane.");
  event.isFinal = true;
  provider->stream->add(event);
  ASSERT_TRUE(waitUntil([&] { return !state().segments.isEmpty() && state().segments.first().id.has_value(); }));
  const qint64 id = *state().segments.first().id;

  dialogs->answerNextText(QStringLiteral("The cell membrane."));
  awaitTask(viewModel->editFlow(id));
  EXPECT_EQ(state().segments.first().text, QStringLiteral("The cell membrane."));

  // The session's correction (scripted to give the text back) needs none.
  preferences->setValue(QString::fromLatin1(preference_keys::kConsentLlmTranscript), true);
  awaitTask(viewModel->correctFlow(id));
  EXPECT_EQ(snacks->texts(), QStringList{l10n::tr().noCorrectionNeeded()});

  dialogs->answerNext(false);
  awaitTask(viewModel->deleteFlow(id));
  EXPECT_EQ(state().segments.size(), 1);
  dialogs->answerNext(true);
  awaitTask(viewModel->deleteFlow(id));
  EXPECT_TRUE(state().segments.isEmpty());
  EXPECT_TRUE(viewModel->feed().segments().isEmpty());
}

}  // namespace
