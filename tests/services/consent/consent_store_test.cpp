/*
 * Runs the consent flow against an in-memory preference store and a dialog port with scripted
 * answers. One set of parameterised tests covers the recording, AI transcript and cloud
 * transcription consents through a table; separate tests cover language, granting, revoking, late
 * answers and the provider. The screen and the store share one preferences object, so a flag
 * written through either side is visible to the other. A test scripts its answer before it starts
 * the call that asks, then compares the result, the dialogs shown and the stored keys.
 */
#include "services/consent/consent_store.h"

#include "core/language/current_locales.h"
#include "support/await.h"
#include "support/in_memory_preference_store.h"
#include "support/scripted_dialog_port.h"

#include <gtest/gtest.h>

namespace {

using test_support::awaitTask;
using test_support::FakeViewContext;
using test_support::InMemoryPreferenceStore;

// One consent: how it is asked for and read, its key, and its dialog in English.
struct ConsentCase {
  // Printed in failure messages and used as the suffix of the generated test names, so it has to
  // be unique and made of letters, digits or underscores.
  const char* name;
  // A static function: it gets its preferences and its dialogs from the screen alone, unlike has,
  // which is called on a store object.
  QCoro::Task<bool> (*ensure)(const ViewContext&);
  QCoro::Task<bool> (ConsentStore::*has)();
  QString key;
  ConfirmDialogRequest englishDialog;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const ConsentCase& consent, std::ostream* out) { *out << consent.name; }

// Stays above kConsents: objects of one source file are initialised from top to bottom, and the
// table copies these strings while it is being built.
const QString kCancel = QStringLiteral("Cancel");
const QString kAgree = QStringLiteral("Agree and continue");

// The texts are written out in full rather than fetched from the translations, so a changed
// wording or a mixed-up dialog fails the comparison.
const ConsentCase kConsents[] = {
    {"Recording", &ConsentStore::ensureRecordingConsent, &ConsentStore::hasRecordingConsent,
     QStringLiteral("consent_classroom_recording"),
     {QStringLiteral("Class recording reminder"),
      QStringLiteral("Recordings keep the voices of teachers and classmates and their transcript, stored only on "
                     "this device. Make sure you have permission from the class and follow your school’s rules."),
      kCancel, QStringLiteral("I understand, start class"), false}},
    {"Llm", &ConsentStore::ensureLlmConsent, &ConsentStore::hasLlmConsent, QStringLiteral("consent_llm_transcript"),
     {QStringLiteral("Send the transcript to AI"),
      QStringLiteral("Summaries, the knowledge map, quizzes and grammar correction send the necessary transcript "
                     "text to the AI provider you configured; the original audio is not uploaded in this step. "
                     "Data goes directly via your API key or ChatGPT sign-in and does not pass through this app’s "
                     "servers."),
      kCancel, kAgree, false}},
    {"CloudStt", &ConsentStore::ensureCloudSttConsent, &ConsentStore::hasCloudSttConsent,
     QStringLiteral("consent_cloud_stt_audio"),
     {QStringLiteral("Send the recording to ChatGPT"),
      QStringLiteral("Cloud transcription uploads this class’s audio in chunks to OpenAI (ChatGPT) for speech "
                     "recognition, using the ChatGPT account you signed in with and without passing through this "
                     "app’s servers. The recording may contain the voices of teachers and classmates; make sure you "
                     "have permission."),
      kCancel, kAgree, false}},
};

// A screen with its preference store, shown in English.
class ConsentTest : public ::testing::Test {
 protected:
  // The expected dialogs are English, so the result must not depend on the language of the machine
  // that runs the tests.
  void SetUp() override { setCurrentAppLocale(AppLocale(QStringLiteral("en"))); }
  void TearDown() override { setCurrentAppLocale(previousLocale_); }

  std::shared_ptr<InMemoryPreferenceStore> preferences = std::make_shared<InMemoryPreferenceStore>();
  FakeViewContext screen{preferences};
  ConsentStore store{preferences};

 private:
  // Read while the fixture is constructed, which is before SetUp switches to English; TearDown can
  // therefore put back what was set before, including no locale at all.
  std::optional<AppLocale> previousLocale_ = currentAppLocale();
};

class EnsureConsentTest : public ConsentTest, public ::testing::WithParamInterface<ConsentCase> {
 protected:
  bool ensure() { return awaitTask(GetParam().ensure(screen)); }
  bool has() { return awaitTask((store.*GetParam().has)()); }
  // A reference to the live list, which grows with each dialog. A test that needs the earlier size
  // has to copy it before it calls ensure.
  const QList<ConfirmDialogRequest>& dialogs() { return screen.dialogs().shown(); }
};

// The stored flag is enough on its own: it has to be looked at before the check whether the screen
// is still mounted, otherwise ensure would give false here.
TEST_P(EnsureConsentTest, GivenConsentIsTrueAtOnceEvenFromAScreenBeingClosed) {
  preferences->setBool(GetParam().key, true);
  screen.unmount();
  EXPECT_TRUE(has());
  EXPECT_TRUE(ensure());
  EXPECT_TRUE(dialogs().isEmpty());
}

TEST_P(EnsureConsentTest, WithoutConsentAnUnmountedScreenGetsFalseAndNoDialog) {
  screen.unmount();
  EXPECT_FALSE(ensure());
  EXPECT_TRUE(dialogs().isEmpty());
  EXPECT_FALSE(preferences->contains(GetParam().key));
}

TEST_P(EnsureConsentTest, ShowsItsDialogThatATapOutsideDoesNotClose) {
  // An empty answer stands for a dialog closed without a choice. The result is not of interest
  // here, just the request that was shown.
  screen.dialogs().answerNext(std::nullopt);
  ensure();
  ASSERT_EQ(dialogs().size(), 1);
  EXPECT_EQ(dialogs().first(), GetParam().englishDialog);
}

TEST_P(EnsureConsentTest, ConfirmingStoresTheFlagAndLaterCallsDoNotAsk) {
  screen.dialogs().answerNext(true);
  EXPECT_TRUE(ensure());
  EXPECT_EQ(preferences->getBool(GetParam().key), std::optional<bool>(true));
  EXPECT_TRUE(has());

  // No second answer is scripted, so this call has to succeed from the stored flag; the dialog
  // count stays at 1.
  EXPECT_TRUE(ensure());
  EXPECT_EQ(dialogs().size(), 1);
}

TEST_P(EnsureConsentTest, CancellingOrClosingStoresNothingAndTheNextCallAsksAgain) {
  // Two refusals in a row, false and then no answer. Each shows one dialog and stores nothing, so
  // the confirmation after the loop brings the total to 3.
  for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
    SCOPED_TRACE(answer.has_value() ? "cancel" : "closed another way");
    const qsizetype before = dialogs().size();
    screen.dialogs().answerNext(answer);
    EXPECT_FALSE(ensure());
    EXPECT_EQ(dialogs().size(), before + 1);
    EXPECT_FALSE(preferences->contains(GetParam().key));
    EXPECT_FALSE(has());
  }
  screen.dialogs().answerNext(true);
  EXPECT_TRUE(ensure());
  EXPECT_EQ(dialogs().size(), 3);
}

TEST_P(EnsureConsentTest, OnlyTheBooleanTrueCountsAsGiven) {
  // The text "true" and the number 1 would pass a loose conversion to bool. The qint64 cast picks
  // the integer type explicitly.
  const PreferenceValue notGiven[] = {PreferenceValue(false), PreferenceValue(QStringLiteral("true")),
                                      PreferenceValue(qint64(1))};
  for (const PreferenceValue& value : notGiven) {
    SCOPED_TRACE(value.index());
    preferences->setValue(GetParam().key, value);
    EXPECT_FALSE(has());
    const qsizetype before = dialogs().size();
    screen.dialogs().answerNext(std::nullopt);
    EXPECT_FALSE(ensure());
    EXPECT_EQ(dialogs().size(), before + 1);
    // A refusal leaves the unusable value as it was, neither removed nor replaced by false.
    EXPECT_EQ(preferences->value(GetParam().key), std::optional<PreferenceValue>(value));
  }
}

TEST_P(EnsureConsentTest, AFailingPreferenceStoreReachesTheCallerBeforeAnyDialog) {
  // The error has to come out of both calls. Were it treated as "not given", ensure would go on to
  // ask and the dialog list would not be empty.
  preferences->failWith(QStringLiteral("disk full"));
  EXPECT_THROW(has(), PreferenceStoreError);
  EXPECT_THROW(ensure(), PreferenceStoreError);
  EXPECT_TRUE(dialogs().isEmpty());
}

// Gives readable names that end in the consent, such as
// Consents/EnsureConsentTest.ShowsItsDialogThatATapOutsideDoesNotClose/Llm.
INSTANTIATE_TEST_SUITE_P(Consents, EnsureConsentTest, ::testing::ValuesIn(kConsents),
                         [](const ::testing::TestParamInfo<ConsentCase>& info) { return std::string(info.param.name); });

TEST_F(ConsentTest, DialogTextsFollowTheInterfaceLanguageAtTheTimeOfTheCall) {
  // The fixture has already set English, so a German label proves that the text is looked up
  // during the call and not kept from earlier.
  setCurrentAppLocale(AppLocale(QStringLiteral("de")));
  screen.dialogs().answerNext(std::nullopt);
  awaitTask(ConsentStore::ensureLlmConsent(screen));
  ASSERT_EQ(screen.dialogs().shown().size(), 1);
  EXPECT_EQ(screen.dialogs().shown().first().cancelLabel, QStringLiteral("Abbrechen"));
}

TEST_F(ConsentTest, GrantStoresTrueUnderItsOwnKeyOnly) {
  struct Grant {
    QCoro::Task<void> (ConsentStore::*grant)();
    QString key;
  };
  const Grant grants[] = {{&ConsentStore::grantRecordingConsent, QStringLiteral("consent_classroom_recording")},
                          {&ConsentStore::grantLlmConsent, QStringLiteral("consent_llm_transcript")}};
  for (const Grant& grant : grants) {
    SCOPED_TRACE(grant.key.toStdString());
    // Without this the key of the first grant would still be there in the second round, and keys()
    // would list two.
    preferences->clear();
    awaitTask((store.*grant.grant)());
    EXPECT_EQ(preferences->keys(), QStringList{grant.key});
    EXPECT_EQ(preferences->getBool(grant.key), std::optional<bool>(true));
  }
}

TEST_F(ConsentTest, RevokingAiConsentsKeepsTheRecordingConsentAndTheNextAiActionsAskAgain) {
  awaitTask(store.grantRecordingConsent());
  awaitTask(store.grantLlmConsent());
  // The flag is written straight into the preferences, and an unrelated setting goes in beside it
  // to show that revoking removes single keys and does not empty the store.
  preferences->setBool(QStringLiteral("consent_cloud_stt_audio"), true);
  preferences->setString(QStringLiteral("app_language"), QStringLiteral("de"));

  awaitTask(store.revokeAiConsents());

  EXPECT_TRUE(awaitTask(store.hasRecordingConsent()));
  EXPECT_FALSE(awaitTask(store.hasLlmConsent()));
  EXPECT_FALSE(awaitTask(store.hasCloudSttConsent()));
  // The extra parentheses keep the macro from splitting the braced list at its comma.
  EXPECT_EQ(preferences->keys(), (QStringList{QStringLiteral("app_language"), QStringLiteral("consent_classroom_recording")}));

  EXPECT_TRUE(awaitTask(ConsentStore::ensureRecordingConsent(screen)));
  EXPECT_TRUE(screen.dialogs().shown().isEmpty());
  // Of the three calls the recording one passes silently, and the two AI ones each use up one
  // scripted refusal, which gives 2 dialogs.
  screen.dialogs().answerNext(false);
  EXPECT_FALSE(awaitTask(ConsentStore::ensureLlmConsent(screen)));
  screen.dialogs().answerNext(false);
  EXPECT_FALSE(awaitTask(ConsentStore::ensureCloudSttConsent(screen)));
  EXPECT_EQ(screen.dialogs().shown().size(), 2);
}

TEST_F(ConsentTest, AnAnswerGivenAfterTheScreenClosedIsStillStored) {
  // The user confirms while the screen goes away underneath the dialog: the consent was given.
  screen.dialogs().answerNext(true);
  // A QCoro task starts running at the call, not when it is awaited, so the mounted check is
  // already behind it when the screen goes. A screen closed before the call would get false, as
  // the parameterised test shows.
  auto asking = ConsentStore::ensureLlmConsent(screen);
  screen.unmount();
  EXPECT_TRUE(awaitTask(std::move(asking)));
  EXPECT_TRUE(awaitTask(store.hasLlmConsent()));
}

TEST_F(ConsentTest, TheProvidedStoreUsesTheSharedPreferenceStore) {
  // The cast gives the override the pointer type of the interface instead of the in-memory class.
  rx::ProviderContainer container({preferenceStoreProvider.overrideWithValue(
      std::static_pointer_cast<PreferenceStore>(preferences))});
  awaitTask(container.read(consentStoreProvider)->grantLlmConsent());
  EXPECT_EQ(preferences->getBool(QStringLiteral("consent_llm_transcript")), std::optional<bool>(true));
  // Two reads give the same object, so its users share one store.
  EXPECT_EQ(container.read(consentStoreProvider), container.read(consentStoreProvider));
}

}  // namespace
