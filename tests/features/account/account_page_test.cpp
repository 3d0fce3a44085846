// The account page: its rules (consent lines, the ChatGPT tile, the legal addresses) as tables, and its
// flows through AccountPageViewModel over the real account controller against the loopback fake of the
// account service, the system keyring of the test environment, the real database in a temporary folder,
// the real AI settings and consent stores, and recording navigation, snack and dialog ports with a
// scripted browser launcher.

#include "features/account/presentation/account_page_rules.h"
#include "features/account/presentation/account_page_view_model.h"
#include "features/account/presentation/legal_links.h"

#include "core/language/current_locales.h"
#include "data/database_providers.h"
#include "data/database_seed.h"
#include "data/schema_info.h"
#include "features/account/providers/account_controller.h"
#include "l10n/l10n.h"
#include "models/course_actions.h"
#include "models/course_providers.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"
#include "services/ai/ai_settings_store.h"
#include "shared/ports/screen_ports.h"

#include "support/await.h"
#include "support/fake_account_server.h"
#include "support/in_memory_preference_store.h"
#include "support/recording_ports.h"
#include "support/scripted_dialog_port.h"
#include "support/scripted_url_launcher.h"
#include "support/temp_database.h"
#include "support/test_keyring.h"

#include <gtest/gtest.h>

#include <map>

using namespace test_support;

namespace {

// Tests the account page in two layers. The functions behind its tiles and legal addresses are
// checked with plain values; the view model is run through whole flows on a container whose
// stores, database, launcher and screen ports are replaced by objects the fixture holds. A flow
// test first scripts the dialog's answer, then runs the flow, then compares what the page says
// with what the recorders, the fake server, the keyring or the database saw. The recorders add up
// over a test, so the order of steps and table rows matters.
class AccountPageRules : public ::testing::Test {
 protected:
  void SetUp() override { setCurrentAppLocale(AppLocale("en")); }
  void TearDown() override { setCurrentAppLocale(std::nullopt); }
};

TEST_F(AccountPageRules, TheConsentTileSaysEachStateAndOffersWithdrawingOnlyWhenOneIsGiven) {
  const struct {
    bool llm;
    bool cloud;
    const char* subtitle;
    // True as soon as one of the two consents is given; the row with neither has nothing to
    // withdraw.
    bool withdrawable;
  } cases[] = {
      {false, false,
       "AI generation / correction: not agreed (sends transcript text)\nCloud transcription: not agreed (sends recorded "
       "audio)",
       false},
      {true, false,
       "AI generation / correction: agreed (sends transcript text)\nCloud transcription: not agreed (sends recorded "
       "audio)",
       true},
      {false, true,
       "AI generation / correction: not agreed (sends transcript text)\nCloud transcription: agreed (sends recorded "
       "audio)",
       true},
      {true, true,
       "AI generation / correction: agreed (sends transcript text)\nCloud transcription: agreed (sends recorded audio)",
       true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(account_page::consentSubtitle(c.llm, c.cloud), QString::fromUtf8(c.subtitle)) << c.llm << c.cloud;
    EXPECT_EQ(account_page::consentWithdrawable(c.llm, c.cloud), c.withdrawable) << c.llm << c.cloud;
  }
}

TEST_F(AccountPageRules, TheChatGptTileNamesTheSessionOrOffersTheSignIn) {
  const ChatGptSession session(QStringLiteral("at"), QStringLiteral("rt"), 0, QStringLiteral("acc-1"),
                               QStringLiteral("kim@example.org"), QStringLiteral("plus"));
  // Compared with the session's own label, not with a fixed text, so a change to the label's
  // format does not break this test.
  EXPECT_EQ(account_page::chatGptSubtitle(session), session.accountLabel());
  EXPECT_EQ(account_page::chatGptTrailing(session), l10n::tr().signOut());
  EXPECT_EQ(account_page::chatGptSubtitle(std::nullopt), l10n::tr().notSignedInShort());
  EXPECT_EQ(account_page::chatGptTrailing(std::nullopt), l10n::tr().signIn());
}

TEST(LegalLinks, AStoredAddressWinsElseTheHttpsDefault) {
  InMemoryPreferenceStore preferences;
  // With nothing stored, both addresses fall back to their defaults.
  EXPECT_EQ(legal_links::privacyPolicyUrl(preferences), QString(legal_links::kDefaultPrivacyPolicyUrl));
  EXPECT_EQ(legal_links::termsOfUseUrl(preferences), QString(legal_links::kDefaultTermsOfUseUrl));
  EXPECT_TRUE(legal_links::privacyPolicyUrl(preferences).startsWith(QStringLiteral("https://")));
  EXPECT_TRUE(legal_links::termsOfUseUrl(preferences).startsWith(QStringLiteral("https://")));
  // One value has spaces around an address and the other is nothing but spaces. The first comes
  // back trimmed; the second counts as not stored and gives the default.
  preferences.setString(QString::fromLatin1(preference_keys::kPrivacyPolicyUrl), QStringLiteral(" https://a.test/p "));
  preferences.setString(QString::fromLatin1(preference_keys::kTermsOfUseUrl), QStringLiteral("   "));
  EXPECT_EQ(legal_links::privacyPolicyUrl(preferences), QStringLiteral("https://a.test/p"));
  EXPECT_EQ(legal_links::termsOfUseUrl(preferences), QString(legal_links::kDefaultTermsOfUseUrl));
}

// SetUp() registers the member with these values and signIn() sends them, so both sides have to
// use the same constants.
const QString kEmail = QStringLiteral("kim.lo@example.org");
const QString kPassword = QStringLiteral("kim-pass-77");

// Keeps a pointer to each object it puts into the container, so a test can script or inspect the
// same object the page works with.
class AccountPageTest : public TempDatabaseTest {
 protected:
  void SetUp() override {
    TempDatabaseTest::SetUp();
    setCurrentAppLocale(AppLocale("en"));
    // keyring is a null pointer until this line, and the container below takes it over as the
    // secure store.
    TALLOWIN_TEST_KEYRING(keyring);
    // A failed assertion here makes GoogleTest skip the test body but still run TearDown(), which
    // therefore has to cope with a container that was not built yet. Resetting an empty unique_ptr
    // does nothing.
    ASSERT_TRUE(server.listen());
    server.addMember({QStringLiteral("u-kim"), kEmail, kPassword, QStringLiteral("Kim Lo")});
    // Points the account controller at the loopback server. The address is asked for after
    // listen() and stored before anything reads the controller.
    preferences->setString(QString::fromLatin1(preference_keys::kAccountServiceUrl), server.endpoint());
    database = openDatabase();
    // Seeding comes before the container is built, so providers find the database as a first run
    // leaves it.
    awaitTask(seedDatabase(*database));
    container = std::make_unique<rx::ProviderContainer>(std::vector<rx::Override>{
        preferenceStoreProvider.overrideWithValue(std::shared_ptr<PreferenceStore>(preferences)),
        secureStoreProvider.overrideWithValue(std::shared_ptr<SecureStore>(keyring)),
        databaseProvider.overrideWithValue(database),
        urlLauncherProvider.overrideWithValue(std::shared_ptr<UrlLauncher>(launcher)),
        screenPortsProvider.overrideWithValue(ScreenPorts{nav, snacks, dialogs}),
    });
  }
  void TearDown() override {
    // The container goes first, so that its providers are torn down while the locale and the
    // temporary database are still in place.
    container.reset();
    setCurrentAppLocale(std::nullopt);
    TempDatabaseTest::TearDown();
  }

  void signIn() {
    awaitTask(container->read(accountControllerProvider.notifier)->login(kEmail, kPassword, true));
    // A failed assertion leaves this helper, not the test that called it.
    ASSERT_TRUE(signedIn());
  }
  // Asks the controller, not the page. Tests compare it with page->signedIn() to see that the page
  // follows.
  bool signedIn() { return container->read(accountControllerProvider).user().has_value(); }
  // Waits for reload(), so the stored consents and the ChatGPT session are loaded before a test
  // reads them. The page is built on *container and must be gone before TearDown() resets it; as a
  // local of the test body it is.
  std::unique_ptr<AccountPageViewModel> open() {
    auto page = std::make_unique<AccountPageViewModel>(*container);
    awaitTask(page->reload());
    return page;
  }
  std::shared_ptr<AiSettingsStore> aiSettings() { return container->read(aiSettingsStoreProvider); }

  FakeAccountServer server;
  std::shared_ptr<KeychainSecureStore> keyring;
  std::shared_ptr<InMemoryPreferenceStore> preferences = std::make_shared<InMemoryPreferenceStore>();
  std::shared_ptr<AppDatabase> database;
  std::shared_ptr<ScriptedLauncher> launcher = std::make_shared<ScriptedLauncher>();
  std::shared_ptr<RecordingNavPort> nav = std::make_shared<RecordingNavPort>();
  std::shared_ptr<RecordingSnackPort> snacks = std::make_shared<RecordingSnackPort>();
  std::shared_ptr<ScriptedDialogPort> dialogs = std::make_shared<ScriptedDialogPort>();
  std::unique_ptr<rx::ProviderContainer> container;
};

TEST_F(AccountPageTest, TheBackArrowClosesThePageOnlyWithAPageBeneath) {
  auto page = open();
  // The order matters because the recorder keeps earlier calls: with false first the list is still
  // empty, and after true it holds exactly one pop.
  for (const bool beneath : {false, true}) {
    SCOPED_TRACE(beneath);
    nav->setCanPop(beneath);
    EXPECT_EQ(page->canGoBack(), beneath);
    page->back();
    EXPECT_EQ(nav->calls(), beneath ? QStringList{QStringLiteral("pop")} : QStringList());
  }
}

TEST_F(AccountPageTest, SigningOutTheMemberNeedsTheConfirmation) {
  signIn();
  auto page = open();
  EXPECT_TRUE(page->signedIn());
  EXPECT_EQ(page->memberTitle(), QStringLiteral("Kim Lo"));
  EXPECT_EQ(page->memberEmail(), kEmail);

  // false is a refusal and the empty optional a dialog closed without an answer; both must keep
  // the member signed in.
  for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
    dialogs->answerNext(answer);
    awaitTask(page->logoutMemberFlow());
    EXPECT_TRUE(signedIn());
  }
  // Neither refusal may reach the service.
  EXPECT_TRUE(server.requests(QStringLiteral("auth/logout")).isEmpty());

  int memberChanges = 0;
  // Connected after the refused attempts, so the count covers the confirmed sign-out alone.
  QObject::connect(page.get(), &AccountPageViewModel::memberChanged, [&] { ++memberChanges; });
  dialogs->answerNext(true);
  awaitTask(page->logoutMemberFlow());
  EXPECT_FALSE(signedIn());
  EXPECT_FALSE(page->signedIn());
  EXPECT_GT(memberChanges, 0);
  EXPECT_EQ(snacks->texts(), QStringList{l10n::tr().signedOut()});
  const ConfirmDialogRequest& asked = dialogs->shown().last();
  EXPECT_EQ(asked.title, l10n::tr().signOutMemberTitle());
  EXPECT_EQ(asked.confirmLabel, l10n::tr().signOut());
  EXPECT_TRUE(asked.destructive);
  // Signing out must also remove the stored token, not just clear the state in memory.
  EXPECT_EQ(awaitTask(keyring->read(QStringLiteral("account_token"))), std::nullopt);
}

TEST_F(AccountPageTest, DeactivationSendsThePasswordOnlyWhenConfirmedWithOne) {
  signIn();
  auto page = open();
  // The rows share one sign-in and run in order. requests is the running total: the wrong password
  // brings it to 1 and the right one to 2. The right password has to come last, since it removes
  // the member.
  const struct {
    const char* name;
    // Three kinds of answer: nothing when the dialog is dismissed, false when it is cancelled, and
    // a string when it is confirmed. An empty string is a confirmation too, but it ends in an
    // error snack before anything is sent.
    std::optional<QVariant> answer;
    QStringList snacks;
    bool error;
    int requests;
    bool signedIn;
  } cases[] = {
      {"dismissed", std::nullopt, {}, false, 0, true},
      {"cancelled", QVariant(false), {}, false, 0, true},
      {"empty password", QVariant(QString()), {l10n::tr().enterPassword()}, true, 0, true},
      {"wrong password", QVariant(QStringLiteral("nope")), {QStringLiteral("The password is wrong.")}, true, 1, true},
      {"right password", QVariant(kPassword), {l10n::tr().accountDeactivated()}, false, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder holds the snacks of earlier rows as well; mid(snacksBefore) below cuts them
    // off.
    const qsizetype snacksBefore = snacks->shown().size();
    dialogs->answerNextView(c.answer);
    awaitTask(page->deleteMemberFlow());
    EXPECT_EQ(dialogs->viewsShown().last().name, AccountPageViewModel::kDeactivateDialog);
    const QList<SnackRequest> shown = snacks->shown().mid(snacksBefore);
    QStringList texts;
    for (const SnackRequest& snack : shown) texts.append(snack.text);
    EXPECT_EQ(texts, c.snacks);
    // first() must not be called on an empty list, so the error column has no effect in rows
    // without a snack.
    if (!shown.isEmpty()) {
      EXPECT_EQ(shown.first().style == SnackStyle::error, c.error);
    }
    EXPECT_EQ(server.requests(QStringLiteral("me/delete")).size(), c.requests);
    EXPECT_EQ(signedIn(), c.signedIn);
    EXPECT_EQ(page->signedIn(), c.signedIn);
  }
  // The account is gone from the service as well, not just signed out on this side.
  EXPECT_FALSE(server.member(kEmail).has_value());
  EXPECT_EQ(awaitTask(keyring->read(QStringLiteral("account_token"))), std::nullopt);
}

TEST_F(AccountPageTest, TheChatGptTileOpensTheAiSettingsOrSignsOut) {
  auto page = open();
  EXPECT_FALSE(page->chatGptSignedIn());
  EXPECT_EQ(page->chatGptSubtitle(), l10n::tr().notSignedInShort());

  // Without a session: the AI settings page, and what was signed in there shows once it closes.
  page->chatGptTapped();
  ASSERT_EQ(nav->calls(), QStringList{QStringLiteral("push /me/ai-settings")});
  const ChatGptSession session(QStringLiteral("at-1"), QStringLiteral("rt-1"), 4'000'000'000'000, QStringLiteral("acc-1"),
                               QStringLiteral("kim@example.org"), QStringLiteral("plus"));
  // Saved straight into the store, in place of a sign-in on the settings page.
  awaitTask(aiSettings()->saveChatGptSession(session));
  EXPECT_FALSE(page->chatGptSignedIn());  // nothing refreshes it while the settings page is open
  // Completes the push that the tile's flow is waiting on; the page reads the session again after
  // that.
  nav->finishPushed(std::nullopt);
  // chatGptTapped() was not awaited, so the refresh may need some turns of the event loop.
  ASSERT_TRUE(waitUntil([&] { return page->chatGptSignedIn(); }));
  EXPECT_EQ(page->chatGptSubtitle(), session.accountLabel());
  EXPECT_EQ(page->chatGptTrailing(), l10n::tr().signOut());

  // With one: a cancelled confirmation keeps it, a confirmed one clears it.
  dialogs->answerNext(false);
  awaitTask(page->chatGptFlow());
  EXPECT_TRUE(page->chatGptSignedIn());
  dialogs->answerNext(true);
  awaitTask(page->chatGptFlow());
  EXPECT_EQ(dialogs->shown().last().title, l10n::tr().signOutChatgptConfirm());
  EXPECT_FALSE(page->chatGptSignedIn());
  EXPECT_EQ(page->chatGptSubtitle(), l10n::tr().notSignedInShort());
  EXPECT_EQ(awaitTask(aiSettings()->readChatGptSession()), std::nullopt);
  // Still the one push from the start: with a session the tile signs out and does not navigate.
  EXPECT_EQ(nav->calls().size(), 1);
}

// Starts with the language-model consent and the recording consent given. Withdrawing must clear
// the first and leave the second, which the page does not count among its own.
TEST_F(AccountPageTest, WithdrawingTheConsentsKeepsTheRecordingConsent) {
  const QString recording = QString::fromLatin1(preference_keys::kConsentClassroomRecording);
  preferences->setBool(recording, true);
  preferences->setBool(QString::fromLatin1(preference_keys::kConsentLlmTranscript), true);
  auto page = open();
  EXPECT_TRUE(page->llmConsent());
  EXPECT_FALSE(page->cloudConsent());
  EXPECT_TRUE(page->consentWithdrawable());

  // A dismissed dialog counts as a refusal, so the consent stays.
  dialogs->answerNext(std::nullopt);
  awaitTask(page->revokeConsentsFlow());
  EXPECT_TRUE(page->llmConsent());

  dialogs->answerNext(true);
  awaitTask(page->revokeConsentsFlow());
  EXPECT_EQ(dialogs->shown().last().confirmLabel, l10n::tr().revoke());
  EXPECT_FALSE(page->llmConsent());
  EXPECT_FALSE(page->cloudConsent());
  EXPECT_FALSE(page->consentWithdrawable());
  EXPECT_EQ(page->consentSubtitle(), account_page::consentSubtitle(false, false));
  EXPECT_EQ(preferences->getBool(recording), std::optional<bool>(true));

  // With neither consent given the tile has no action: nothing is asked.
  const qsizetype asked = dialogs->shown().size();
  page->revokeConsents();
  // Gives a dialog that was started through the event loop the chance to appear; without this the
  // check below could pass too early.
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs->shown().size(), asked);
}

TEST_F(AccountPageTest, AnAddressTheBrowserDoesNotTakeIsNamedInASnack) {
  auto page = open();
  page->open(page->privacyPolicyUrl());
  // open() is not awaited, so the test waits for the launcher to record the address.
  ASSERT_TRUE(waitUntil([&] { return launcher->opened_.size() == 1; }));
  EXPECT_EQ(launcher->opened_.first(), QUrl(QString(legal_links::kDefaultPrivacyPolicyUrl)));
  // Lets a late snack arrive before the list is checked to be empty.
  QCoreApplication::processEvents();
  EXPECT_TRUE(snacks->texts().isEmpty());

  // From here on the launcher reports that it could not open the address.
  launcher->answer_ = false;
  // A stored address is not limited to https: this one must reach the launcher and the snack
  // unchanged.
  const QString stored = QStringLiteral("ftp://files.example.org/terms");
  preferences->setString(QString::fromLatin1(preference_keys::kTermsOfUseUrl), stored);
  awaitTask(page->openFlow(page->termsOfUseUrl()));
  EXPECT_EQ(launcher->opened_.last(), QUrl(stored));
  EXPECT_EQ(snacks->texts(), QStringList{l10n::tr().cannotOpenUrl(stored)});
}

// Every table's row count of a database that holds only what a first run puts there.
std::map<QString, qint64> counts(AppDatabase& database) {
  std::map<QString, qint64> result;
  // Goes by the schema's own list, so a table added there is covered without a change here.
  // Comparing two of these maps finds rows left over as well as seed rows that are missing.
  for (const TableInfo& table : schemaTables()) result[table.name] = rowCount(database, table.name);
  return result;
}

TEST_F(AccountPageTest, DeletingAllDataLeavesTheSeedAndTheMemberSignedIn) {
  signIn();
  // Taken before the course is created, so being equal to it after the wipe means that the course
  // is gone and the seed is back.
  const auto seedOnly = counts(*database);
  CourseActions courses(*container);
  awaitTask(courses.createCourse(QStringLiteral("Thermodynamics"), QStringLiteral("Prof. Ode"), QString()));
  // The course list is watched, as the course tab does.
  auto watching = container->listen(coursesListProvider, [](const auto&) {});
  EXPECT_EQ(awaitTask(container->future(coursesListProvider)).size(), 1u);
  auto page = open();

  // A refused dialog must leave the course in place and the page open.
  dialogs->answerNext(false);
  awaitTask(page->deleteAllFlow());
  EXPECT_EQ(awaitTask(container->future(coursesListProvider)).size(), 1u);
  EXPECT_TRUE(nav->calls().isEmpty());

  dialogs->answerNext(true);
  // Started without awaiting it, so that the test can see deleting() turn true while the wipe is
  // under way.
  page->deleteAll();
  EXPECT_TRUE(waitUntil([&] { return page->deleting(); }));
  ASSERT_TRUE(waitUntil([&] { return !nav->calls().isEmpty(); }));
  EXPECT_EQ(nav->calls(), QStringList{QStringLiteral("go /lectures")});
  EXPECT_EQ(snacks->texts(), QStringList{l10n::tr().allDataDeleted()});
  EXPECT_EQ(dialogs->shown().last().confirmLabel, l10n::tr().deletePermanently());
  EXPECT_TRUE(page->deleting());  // the page is left; the button stays off
  EXPECT_EQ(counts(*database), seedOnly);
  // The list was loaded with one course and is being watched, so the wipe has to make it load
  // again; a kept result would still show the course.
  EXPECT_TRUE(awaitTask(container->future(coursesListProvider)).empty());
  // The member's sign-in is not part of the wipe.
  EXPECT_TRUE(signedIn());
  EXPECT_TRUE(page->signedIn());
  EXPECT_TRUE(awaitTask(keyring->read(QStringLiteral("account_token"))).has_value());
  // The test ends signed in and the TearDown() above does not touch the keyring, so the account's
  // entries are removed by hand and do not stay behind.
  awaitTask(keyring->remove(QStringLiteral("account_token")));
  awaitTask(keyring->remove(QStringLiteral("account_user")));
  awaitTask(keyring->remove(QStringLiteral("account_device_id")));
}

TEST_F(AccountPageTest, AFailedWipeIsToldAndTheButtonWorksAgain) {
  CourseActions courses(*container);
  awaitTask(courses.createCourse(QStringLiteral("Optics"), QString(), QString()));
  // Makes the wipe fail inside the database. SQLite runs the trigger for each row about to be
  // deleted, so users must hold at least one row; RAISE(ABORT) then stops the delete and passes
  // its text on as the error.
  awaitTask(database->customStatement(
      "CREATE TRIGGER keep_users BEFORE DELETE ON users BEGIN SELECT RAISE(ABORT, 'users are kept'); END"));
  auto page = open();
  dialogs->answerNext(true);
  awaitTask(page->deleteAllFlow());
  ASSERT_EQ(snacks->texts().size(), 1);
  // With an empty detail deleteFailed() gives just the fixed start of the message, which serves as
  // the prefix. The database's own text is looked for separately.
  EXPECT_TRUE(snacks->texts().first().startsWith(l10n::tr().deleteFailed(QString())));
  EXPECT_TRUE(snacks->texts().first().contains(QStringLiteral("users are kept")));
  // Unlike after a successful wipe, the page stays open, so the button must be released for
  // another try.
  EXPECT_FALSE(page->deleting());
  EXPECT_TRUE(nav->calls().isEmpty());
  // The rows stay (they are deleted in one transaction).
  EXPECT_EQ(awaitTask(container->future(coursesListProvider)).size(), 1u);
}

}  // namespace
