// The lecture page's cloud transcription end to end: the page's view model over the real database in a
// temporary data root with real WAV files, the real whole-recording transcription service talking to a
// loopback fake of the transcription backend with a stored sign-in, the real workflow store, scripted
// dialogs, and a speaker refinement that waits until the test lets it end.

#include "core/language/locale_prefs_notifier.h"
#include "data/database_providers.h"
#include "features/lecture/presentation/lecture_detail_view_model.h"
#include "features/lecture/providers/cloud_stt_busy.h"
#include "features/lecture/providers/lecture_detail_provider.h"
#include "features/lecture/providers/lecture_workflow_store.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"
#include "services/learning/course_pipeline.h"
#include "services/net/http_client.h"
#include "services/speech/cloud/file_stt_service.h"
#include "services/storage/app_data_dir.h"
#include "shared/ports/screen_ports.h"

#include "support/app_locale_guard.h"
#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/fixed_data_root.h"
#include "support/gate.h"
#include "support/in_memory_preference_store.h"
#include "support/in_memory_secure_store.h"
#include "support/recording_ports.h"
#include "support/scripted_dialog_port.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using namespace test_support;

namespace {

// A fixed base time keeps stored times independent of the wall clock; at(2) is 120 seconds after
// at(0).
QDateTime at(int minutes) { return QDateTime::fromSecsSinceEpoch(1'700'000'000 + minutes * 60); }

// The condition never holds, so the wait runs its full 200 ms. Call it before checking that
// nothing more happened; without it such a check could pass before a late request or dialog
// arrives.
void settle() { waitUntil([] { return false; }, std::chrono::milliseconds(200)); }

// Builds the JSON object with the single key "text" that the fake backend sends as a
// transcription; toStdString gives the UTF-8 that the JSON library requires.
ScriptedResponse textAnswer(const QString& text) {
  ScriptedResponse response;
  response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
  nlohmann::json body;
  body["text"] = text.toStdString();
  response.body = QByteArray::fromStdString(body.dump());
  return response;
}

// What the busy flag was set to, with the number of confirmations and messages shown by then.
struct BusyChange {
  bool busy;
  qsizetype confirms;
  qsizetype messages;
  // Lets a test compare a whole list of changes at once, which also checks their order and that
  // there were no further ones.
  friend bool operator==(const BusyChange&, const BusyChange&) = default;
};

class LectureCloudTranscriptionTest : public TempDatabaseTest {
 protected:
  void SetUp() override {
    TempDatabaseTest::SetUp();
    // The server listens first because its URLs go into the options below.
    ASSERT_TRUE(backend_.listen());
    database_ = openDatabase();
    root_ = awaitTask(AppDataDir::path());

    // The service's own settings and sign-in live apart from the page's preference store, so that a test
    // can make the page's store fail without touching the transcription.
    serviceSettings_->setString(QString::fromLatin1(preference_keys::kSttLanguage), QStringLiteral("en"));
    AiGatewayOptions options;
    options.hosts.chatGpt = backend_.url(QString());
    options.signIn.signInServer = backend_.url(QStringLiteral("/sign-in"));
    options.clock = clock_;
    options.sleeper = sleeper_;
    const auto aiSettings =
        std::make_shared<AiSettingsStore>(std::make_shared<InMemorySecureStore>(), serviceSettings_);
    // The session's time lies one hour (3,600,000 ms) ahead of the same fake clock that the
    // gateway gets, and no test here moves that clock.
    awaitTask(aiSettings->saveChatGptSession(ChatGptSession(QStringLiteral("at-1"), QStringLiteral("rt-1"),
                                                            clock_->epochMs() + 3600'000, QStringLiteral("acc-1"),
                                                            QStringLiteral("a@b.c"), QStringLiteral("plus"))));
    ChatGptTranscribeOptions transcribe;
    // Well above the longest answer delay used here (500 ms), so a delayed answer keeps the call
    // open without running into the timeout.
    transcribe.readTimeout = 5s;
    transcribe.sleeper = sleeper_;
    // The service writes to the same database that the page reads, so a replaced transcript can
    // show up on the page, but it takes its settings from serviceSettings_.
    const auto stt = std::make_shared<FileSttService>(
        database_, std::make_shared<AiGateway>(aiSettings, options), std::make_shared<RecordingRepository>(database_),
        std::make_shared<TranscriptRepository>(database_), serviceSettings_,
        std::make_shared<ChatGptTranscribeClient>(http_, backend_.url(QString()), transcribe));

    container_ = std::make_unique<rx::ProviderContainer>(std::vector<rx::Override>{
        preferenceStoreProvider.overrideWithValue(preferences_),
        secureStoreProvider.overrideWithValue(std::make_shared<InMemorySecureStore>()),
        localePrefsOverride(LocalePrefs(QStringLiteral("en"), std::nullopt, std::nullopt)),
        dataRootProvider.overrideWithValue(std::shared_ptr<DataRoot>(std::make_shared<FixedDataRoot>(root_))),
        databaseProvider.overrideWithValue(database_),
        screenPortsProvider.overrideWithValue(ScreenPorts{nav_, snacks_, dialogs_}),
        fileSttServiceProvider.overrideWithValue(stt),
        speakerRefinementProvider.overrideWithValue(CoursePipeline::Refinement(
            [this](qint64 recordingId, bool labelSingle) { return refine(recordingId, labelSingle); })),
    });

    // Every request notes the flags as they are while it is answered.
    backend_.setHandler([this](const RecordedRequest&) {
      // Read while the request is being answered, so the list holds one entry per request: its
      // length counts the calls and each value tells whether the barrier was up.
      busyAtRequest_.append(container_->read(cloudSttBusyProvider));
      // Failing starts only here, so what the page read from its store before the call, such as
      // the consent, still worked.
      if (failPreferencesOnRequest_) preferences_->failWith(QStringLiteral("disk full"));
      ScriptedResponse response = answer_;
      // The delay is set on a copy, so answer_ stays as the test scripted it.
      response.delay = answerDelay_;
      return response;
    });
    subscriptions_.push_back(container_->listen(cloudSttBusyProvider, [this](const bool& busy) {
      // The dialog counts are taken at the moment the flag changes, which fixes its place in the
      // sequence of questions and messages.
      busyChanges_.append({busy, dialogs_->shown().size(), dialogs_->messagesShown().size()});
    }));
  }
  void TearDown() override {
    // The pages close first, so that the end of a refinement the test let start reloads nothing.
    pages_.clear();
    // Lets refinements still suspended in refine() finish while the fixture's members they use
    // exist. The container goes after the pages and subscriptions, because the pages were built on
    // a reference to it.
    refinementGate_.open();
    subscriptions_.clear();
    container_.reset();
    TempDatabaseTest::TearDown();
  }

  // Notes the call before suspending, so a test can see that a refinement was started although it
  // cannot end until TearDown opens the gate.
  QCoro::Task<void> refine(qint64 recordingId, bool labelSingle) {
    refinements_.append({recordingId, labelSingle});
    co_await refinementGate_;
  }

  // A lecture whose stored audio path is `audioPath`, with a WAV file of one second there unless
  // `writeFile` is false, and `segments` old segments.
  qint64 addLecture(const QString& audioPath, int segments = 0, bool writeFile = true) {
    // Without the file the row still stores the path, which gives a lecture whose audio is
    // missing. The stored path is relative; the file itself goes below root_.
    if (writeFile) {
      const QString path = QDir(root_).filePath(audioPath);
      EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
      EXPECT_TRUE(writeBytes(path, wavBytes(pcmPattern(32000))));
    }
    RecordingsCompanion::InsertOptions options;
    options.audioPath = audioPath;
    options.durationSec = 1;
    const qint64 id = awaitTask(database_->recordings().insert(
        RecordingsCompanion::insert(1, 1, QStringLiteral("Lecture"), QStringLiteral("file"), at(0), options)));
    // Two segments become "old 0" at 0 and "old 1" at 1000. Tests look for "old 0" to tell whether
    // the earlier transcript is still there.
    for (int i = 0; i < segments; ++i) {
      awaitTask(database_->transcriptSegments().insert(
          TranscriptSegmentsCompanion::insert(id, i * 1000, QStringLiteral("old %1").arg(i))));
    }
    return id;
  }

  // Reads the database afresh, independently of what an open page currently shows.
  QStringList storedTexts(qint64 id) {
    QStringList texts;
    for (const TranscriptSegment& s : awaitTask(TranscriptRepository(database_).getSegmentsByRecording(id))) {
      texts << s.originalText();
    }
    return texts;
  }

  // The page belongs to pages_. The reference stays valid when more pages are opened, because the
  // vector holds pointers, but not after pages_.clear(). The wait ends once loading and the audio
  // check are done, so transcribe() starts from a settled page.
  LectureDetailViewModel& openPage(qint64 id) {
    pages_.push_back(std::make_unique<LectureDetailViewModel>(*container_));
    LectureDetailViewModel& page = *pages_.back();
    page.setRecordingId(id);
    EXPECT_TRUE(waitUntil([&] { return !page.loading() && page.audioChecked(); }));
    return page;
  }

  // Writes the stored consent directly, so the flow has no consent question to ask.
  void giveConsent() {
    preferences_->setBool(QString::fromLatin1(preference_keys::kConsentCloudSttAudio), true);
  }

  // Both flags live in the container, so they are shared by every page opened on it. They are
  // checked separately because the claim must also be given back when a question is refused and no
  // call is made.
  bool claimed() { return container_->read(cloudSttClaimProvider); }
  bool busy() { return container_->read(cloudSttBusyProvider); }

  // Waits until the flow has shown its outcome.
  void waitForMessage(qsizetype count = 1) {
    // The count covers all messages since the test began, so loops pass the earlier count plus
    // one. It must match exactly: a surplus message also fails the wait. A failed ASSERT leaves
    // only this helper, not the calling test.
    ASSERT_TRUE(waitUntil([&] { return dialogs_->messagesShown().size() == count; }, 10s));
  }

  FakeHttpServer backend_;
  ScriptedResponse answer_ = textAnswer(QStringLiteral("Heat flows from hot to cold. Entropy rises."));
  // Copied into each answer; tests raise it to hold a call open while they act on the pages.
  std::chrono::milliseconds answerDelay_{0};
  bool failPreferencesOnRequest_ = false;
  QList<bool> busyAtRequest_;
  QList<BusyChange> busyChanges_;
  QList<std::pair<qint64, bool>> refinements_;
  Gate refinementGate_;

  std::shared_ptr<AppDatabase> database_;
  QString root_;
  std::shared_ptr<QNetworkAccessManager> http_{createHttpClient()};
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  std::shared_ptr<RecordingSleeper> sleeper_ = std::make_shared<RecordingSleeper>();
  std::shared_ptr<InMemoryPreferenceStore> serviceSettings_ = std::make_shared<InMemoryPreferenceStore>();
  std::shared_ptr<InMemoryPreferenceStore> preferences_ = std::make_shared<InMemoryPreferenceStore>();
  std::shared_ptr<RecordingNavPort> nav_ = std::make_shared<RecordingNavPort>();
  std::shared_ptr<RecordingSnackPort> snacks_ = std::make_shared<RecordingSnackPort>();
  std::shared_ptr<ScriptedDialogPort> dialogs_ = std::make_shared<ScriptedDialogPort>();
  // Members are destroyed in reverse order, so even without TearDown the pages would go first,
  // then the subscriptions, then the container they depend on.
  std::unique_ptr<rx::ProviderContainer> container_;
  std::vector<rx::Subscription> subscriptions_;
  std::vector<std::unique_ptr<LectureDetailViewModel>> pages_;
  // The expected texts come from l10n::tr(), so the language is pinned to match the container's
  // locale override.
  AppLocaleGuard english_{QStringLiteral("en")};
};

// Follows one successful run from question to result. transcribe() returns before the flow is
// over, so the test waits for the result message before it looks at the recorded changes.
TEST_F(LectureCloudTranscriptionTest, ReplacesTheTranscriptBehindTheBarrierAndTellsHowManySegments) {
  const qint64 id = addLecture(QStringLiteral("uploads/talk.wav"));
  LectureDetailViewModel& page = openPage(id);
  const AppLocalizations& t = l10n::tr();

  // No consent yet: the consent question comes first, outside the barrier; no overwrite question
  // without segments.
  dialogs_->answerNext(true);
  page.transcribe();
  waitForMessage();
  ASSERT_EQ(dialogs_->shown().size(), 1);
  EXPECT_EQ(dialogs_->shown()[0].title, t.consentCloudTitle());
  EXPECT_EQ(busyAtRequest_, QList<bool>{true}) << "the barrier covers the call";
  // {true, 1, 0} means the flag rose after one question with no message yet; {false, 1, 0} means
  // it fell before the result message was counted.
  EXPECT_EQ(busyChanges_, (QList<BusyChange>{{true, 1, 0}, {false, 1, 0}}))
      << "the barrier comes after the question and goes before the result dialog";
  EXPECT_FALSE(claimed());

  const QStringList texts = storedTexts(id);
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_FALSE(texts.contains(QStringLiteral("old 0")));
  const MessageRequest& done = dialogs_->messagesShown()[0];
  EXPECT_EQ(done.title, t.cloudDoneTitle());
  EXPECT_EQ(done.body, t.segmentsWritten(int(texts.size())));
  EXPECT_EQ(done.buttonLabel, t.gotIt());

  // The page shows the new transcript and the guide's step as done; the refinement was started for this
  // recording without a label for a single speaker, and nobody waited for it.
  EXPECT_TRUE(waitUntil([&] { return page.hasSegments() && page.whisperDone(); }));
  EXPECT_EQ(refinements_, (QList<std::pair<qint64, bool>>{{id, false}}));
  // One refinement is still suspended at the gate although the result message has already been
  // shown, which proves that the flow did not wait for it.
  EXPECT_EQ(refinementGate_.waiting(), 1);
  EXPECT_TRUE(page.refiningSpeakers());
}

// Runs each combination of stored consent, old segments and answers, and compares how far the flow
// got. An empty answer stands for a dialog closed without a choice and must count as a no.
TEST_F(LectureCloudTranscriptionTest, OnlyAYesToEveryQuestionStartsTheTranscription) {
  const AppLocalizations& t = l10n::tr();
  struct Case {
    const char* name;
    bool consentGiven;
    int segments;
    // One entry for each question expected; the number of dialogs shown is checked against it, so
    // an extra or a missing question fails the case.
    QList<std::optional<bool>> answers;
    qsizetype requests;
  };
  const Case cases[] = {
      {"consent refused", false, 0, {false}, 0},
      {"consent dialog closed", false, 2, {std::nullopt}, 0},
      {"overwrite cancelled", true, 2, {false}, 0},
      {"overwrite closed", true, 2, {std::nullopt}, 0},
      {"consent and overwrite", false, 2, {true, true}, 1},
      {"overwrite confirmed", true, 2, {true}, 1},
  };
  for (const Case& c : cases) {
    // The cases share one store: the two overwrite cases leave the consent set, and "consent and
    // overwrite" after them needs it gone.
    preferences_->remove(QString::fromLatin1(preference_keys::kConsentCloudSttAudio));
    if (c.consentGiven) giveConsent();
    // Each case opens one page, so the files are named rec_0.wav to rec_5.wav and no case reuses
    // another's audio.
    const qint64 id = addLecture(QStringLiteral("recordings/rec_%1.wav").arg(pages_.size()), c.segments);
    LectureDetailViewModel& page = openPage(id);
    // Dialogs, requests and messages add up over all cases, so each case is judged by the
    // difference from these starting counts.
    const qsizetype shownBefore = dialogs_->shown().size();
    const qsizetype requestsBefore = backend_.requests().size();
    const qsizetype messagesBefore = dialogs_->messagesShown().size();
    for (const std::optional<bool>& answer : c.answers) dialogs_->answerNext(answer);
    page.transcribe();
    if (c.requests > 0) {
      waitForMessage(messagesBefore + 1);
    } else {
      // A refused flow ends without a message, so the last expected question is the only thing to
      // wait for; settle() then gives a wrongly started call time to appear.
      ASSERT_TRUE(waitUntil([&] { return dialogs_->shown().size() == shownBefore + c.answers.size(); })) << c.name;
      settle();
      EXPECT_EQ(dialogs_->messagesShown().size(), messagesBefore) << c.name;
    }
    EXPECT_EQ(backend_.requests().size() - requestsBefore, c.requests) << c.name;
    EXPECT_EQ(dialogs_->shown().size() - shownBefore, c.answers.size()) << c.name;
    // With segments, the overwrite question is the last one before the call.
    if (c.segments > 0 && c.answers.size() == (c.consentGiven ? 1 : 2)) {
      // "consent dialog closed" does not get here: it has two segments but one answer instead of
      // two, so its last question is the consent one.
      const ConfirmDialogRequest& overwrite = dialogs_->shown().last();
      EXPECT_EQ(overwrite.title, t.recloudConfirmTitle()) << c.name;
      EXPECT_EQ(overwrite.confirmLabel, t.startTranscription()) << c.name;
    }
    EXPECT_FALSE(claimed()) << c.name << ": the claim is given back";
    EXPECT_FALSE(busy()) << c.name;
    // The old text must remain only where there was some and no call was made; in the cases
    // without segments it was never there.
    EXPECT_EQ(storedTexts(id).contains(QStringLiteral("old 0")), c.requests == 0 && c.segments > 0) << c.name;
  }
}

// Covers starts that compete before the call, during it and after it, from the same page and from
// another one.
TEST_F(LectureCloudTranscriptionTest, OneTranscriptionAtATimeInTheWholeApplication) {
  const qint64 first = addLecture(QStringLiteral("recordings/a.wav"));
  const qint64 second = addLecture(QStringLiteral("recordings/b.wav"));
  LectureDetailViewModel& page = openPage(first);
  LectureDetailViewModel& otherPage = openPage(second);

  // Two starts before the consent is answered ask once and make one call.
  dialogs_->answerNext(true);
  answerDelay_ = 500ms;
  // The three starts follow each other directly. Only one answer is queued, and one question and
  // one request are expected in total.
  page.transcribe();
  page.transcribe();
  otherPage.transcribe();
  ASSERT_TRUE(waitUntil([&] { return backend_.requests().size() == 1; }, 10s));
  EXPECT_EQ(dialogs_->shown().size(), 1);

  // While the call runs, a start from another page does nothing either.
  ASSERT_TRUE(busy());
  otherPage.transcribe();
  waitForMessage();
  settle();
  EXPECT_EQ(backend_.requests().size(), 1);
  EXPECT_EQ(dialogs_->shown().size(), 1);
  EXPECT_EQ(dialogs_->messagesShown().size(), 1);
  // The starts refused on the second page were dropped, not queued: its lecture still has no
  // transcript after the first call has ended.
  EXPECT_EQ(storedTexts(second), QStringList());

  // Once it has ended, the next one starts.
  answerDelay_ = 0ms;
  // No answer is queued for this start: the lecture has no segments to overwrite, and the consent
  // was given on the first start.
  otherPage.transcribe();
  waitForMessage(2);
  EXPECT_EQ(backend_.requests().size(), 2);
  EXPECT_FALSE(storedTexts(second).isEmpty());
}

// The expected text is taken from the service itself, so the test holds whatever the wording, and
// checks that the page passes it on unchanged.
TEST_F(LectureCloudTranscriptionTest, AFailureOfTheTranscriptionShowsTheServicesTextAndKeepsTheTranscript) {
  giveConsent();
  const AppLocalizations& t = l10n::tr();
  const std::shared_ptr<FileSttService> service = container_->read(fileSttServiceProvider);
  struct Case {
    const char* name;
    bool fileOnDisk;
    ScriptedResponse answer;
  };
  // The missing-file case keeps the good answer, so its failure can only come from the file; the
  // other has its audio and fails through status 403.
  const Case cases[] = {
      {"the audio file is missing", false, answer_},
      {"the backend refuses", true, ScriptedResponse::withStatus(403)},
  };
  for (const Case& c : cases) {
    answer_ = c.answer;
    const qint64 id = addLecture(QStringLiteral("recordings/f_%1.wav").arg(pages_.size()), 0, c.fileOnDisk);
    // The same failure, straight from the service.
    QString expected;
    // If the service did not throw, expected would stay empty and the ASSERT below would end the
    // test.
    try {
      awaitTask(service->transcribeRecording(id));
    } catch (...) {
      expected = rx::errorText(std::current_exception());
    }
    ASSERT_FALSE(expected.isEmpty()) << c.name;
    // The page of a lecture with one segment: the failure leaves it.
    awaitTask(database_->transcriptSegments().insert(TranscriptSegmentsCompanion::insert(id, 0, QStringLiteral("kept"))));
    LectureDetailViewModel& page = openPage(id);
    const qsizetype messages = dialogs_->messagesShown().size();
    const qsizetype refinements = refinements_.size();
    // Answers the overwrite question, which the segment just added brings up; the consent is
    // already stored.
    dialogs_->answerNext(true);
    page.transcribe();
    waitForMessage(messages + 1);
    const MessageRequest& failed = dialogs_->messagesShown().last();
    EXPECT_EQ(failed.title, t.cloudFailedTitle()) << c.name;
    EXPECT_EQ(failed.body, expected) << c.name;
    // The barrier must fall after the question and before the failure message: {false, 1, 0} in
    // the first case and {false, 2, 1} in the second, as the counts carry over.
    EXPECT_EQ(busyChanges_.last(), (BusyChange{false, dialogs_->shown().size(), messages})) << c.name;
    EXPECT_FALSE(claimed()) << c.name;
    EXPECT_EQ(storedTexts(id), QStringList{QStringLiteral("kept")}) << c.name;
    EXPECT_EQ(refinements_.size(), refinements) << c.name;
    EXPECT_FALSE(page.whisperDone()) << c.name;
  }
}

// Once the transcript is stored, the run counts as a success; a step that cannot be noted must
// neither turn the message into a failure nor hold back the refinement.
TEST_F(LectureCloudTranscriptionTest, AFailingStepNoteAfterTheTranscriptWasReplacedStillShowsSuccess) {
  giveConsent();
  const qint64 id = addLecture(QStringLiteral("recordings/rec.wav"), 1);
  LectureDetailViewModel& page = openPage(id);
  // The page's preference store fails from the call on: the guide's step cannot be noted.
  failPreferencesOnRequest_ = true;
  dialogs_->answerNext(true);
  page.transcribe();
  waitForMessage();
  // The store works again before it is read below, so an empty value there means that the step was
  // never written.
  preferences_->stopFailing();
  const QStringList texts = storedTexts(id);
  EXPECT_FALSE(texts.contains(QStringLiteral("old 0")));
  const MessageRequest& done = dialogs_->messagesShown()[0];
  EXPECT_EQ(done.title, l10n::tr().cloudDoneTitle());
  EXPECT_EQ(done.body, l10n::tr().segmentsWritten(int(texts.size())));
  EXPECT_EQ(preferences_->getBool(LectureWorkflowStore::doneKey(id)), std::nullopt);
  EXPECT_FALSE(busy());
  EXPECT_FALSE(claimed());
  EXPECT_EQ(refinements_.size(), 1);
  // The page reads the new transcript again; the step is not shown as done.
  EXPECT_TRUE(waitUntil([&] {
    const QVariantList shown = page.property("segments").toList();
    // The sizes are compared first, so first() is not called on a list that is still empty while
    // texts has entries. The text is compared too, because the old single segment could match the
    // new count.
    return shown.size() == texts.size() && shown.first().toMap().value(QStringLiteral("text")).toString() == texts.first();
  }));
  EXPECT_FALSE(page.whisperDone());
}

// Closing the page must not stop the service's work, only the page's own messages.
TEST_F(LectureCloudTranscriptionTest, APageClosedDuringTheCallShowsNothingAndClearsTheBarrier) {
  giveConsent();
  const qint64 id = addLecture(QStringLiteral("recordings/rec.wav"));
  LectureDetailViewModel& page = openPage(id);
  answerDelay_ = 300ms;
  page.transcribe();
  ASSERT_TRUE(waitUntil([&] { return backend_.requests().size() == 1; }, 10s));
  // Destroys the page while its request is still being answered; the reference above must not be
  // used from here on, so the checks read the container, the dialogs and the database.
  pages_.clear();
  // With no message to wait for, the claim's release marks the end of the flow.
  ASSERT_TRUE(waitUntil([&] { return !claimed(); }, 10s));
  settle();
  EXPECT_FALSE(busy());
  EXPECT_TRUE(dialogs_->messagesShown().isEmpty());
  EXPECT_FALSE(storedTexts(id).isEmpty()) << "the transcription itself goes on";
}

}  // namespace
