// The profile settings page's flows: the Whisper-model row over its sheet, the address row over its
// dialog, the test row and the dialog's own test against a loopback Whisper server, the placeholder rows.

#include "features/me/presentation/profile_settings_view_model.h"
#include "features/me/widgets/whisper_server_dialog_view_model.h"

#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"
#include "services/speech/transcription_settings.h"
#include "shared/ports/screen_ports.h"
#include "support/app_locale_guard.h"
#include "support/await.h"
#include "support/fake_http_server.h"
#include "support/in_memory_preference_store.h"
#include "support/qt_printers.h"
#include "support/recording_ports.h"
#include "support/scripted_dialog_port.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;
using test_support::awaitTask;
using test_support::FakeHttpServer;
using test_support::RecordedRequest;
using test_support::ScriptedResponse;

// Fixture for view model tests that need no window. The view models read their store and ports
// from the container, a scripted dialog port answers in place of the sheet and dialogs, and a
// local HTTP server plays Whisper. Tests steer it from both ends: they queue a dialog answer or
// set a status first, start a flow, then read the store, the recorded calls and the server's
// requests.
class ProfileSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(whisper.listen());
    // The lambda reads the fixture's fields at each request, not once here, so a test can change
    // the statuses or the delay between two flows without setting a new handler. Any target other
    // than "/health" gets rootStatus.
    whisper.setHandler([this](const RecordedRequest& request) {
      ScriptedResponse answer = ScriptedResponse::withStatus(request.target == "/health" ? healthStatus : rootStatus);
      answer.delay = answerDelay;
      return answer;
    });
  }

  // Replaces the page of an earlier call, so a reference returned before is dangling after the
  // next openPage() or page.reset(). The store and the recorded calls live in the fixture and
  // carry over to the new page.
  ProfileSettingsViewModel& openPage() {
    page = std::make_unique<ProfileSettingsViewModel>(container);
    return *page;
  }

  QString whisperAddress() const { return whisper.url(QString()).toString(); }
  void storeAddress(const QString& address) { TranscriptionSettings::saveWhisperHttpBaseUrl(*preferences, address); }
  // Reads the raw key rather than the loader with its fallback, so "nothing stored" (nullopt)
  // stays distinct from "the default address is stored".
  std::optional<QString> storedAddress() const {
    return preferences->getString(QLatin1String(preference_keys::kWhisperHttpBaseUrl));
  }

  // Expectations such as "Connected to Whisper Large-v3" are English texts, so the locale is
  // pinned for the whole test.
  test_support::AppLocaleGuard english{QStringLiteral("en")};
  FakeHttpServer whisper;
  int healthStatus = 404;
  int rootStatus = 200;
  std::chrono::milliseconds answerDelay{0};
  std::shared_ptr<test_support::InMemoryPreferenceStore> preferences =
      std::make_shared<test_support::InMemoryPreferenceStore>();
  std::shared_ptr<test_support::RecordingNavPort> nav = std::make_shared<test_support::RecordingNavPort>();
  std::shared_ptr<test_support::RecordingSnackPort> snacks = std::make_shared<test_support::RecordingSnackPort>();
  std::shared_ptr<test_support::ScriptedDialogPort> dialogs = std::make_shared<test_support::ScriptedDialogPort>();
  // Must stay below the store and the three ports: members are initialised in declaration order,
  // and the overrides copy these pointers.
  rx::ProviderContainer container{{
      preferenceStoreProvider.overrideWithValue(std::static_pointer_cast<PreferenceStore>(preferences)),
      screenPortsProvider.overrideWithValue(ScreenPorts{nav, snacks, dialogs}),
  }};
  // Declared after the container it was built on, so it is destroyed first.
  std::unique_ptr<ProfileSettingsViewModel> page;
};

TEST_F(ProfileSettingsTest, TheLiveRowsShowWhatIsStoredOrTheDefaults) {
  EXPECT_EQ(openPage().whisperModelName(), QStringLiteral("Base"));
  EXPECT_EQ(page->whisperAddress(), QString::fromLatin1(TranscriptionSettings::kDefaultWhisperHttpBaseUrl));
  EXPECT_EQ(page->whisperAddressShort(), QStringLiteral("127.0.0.1:8080"));
  EXPECT_EQ(page->testStatusText(), QStringLiteral("測試"));

  TranscriptionSettings::saveWhisperModel(*preferences, WhisperModel::medium);
  // 35 characters remain after the scheme, more than the 22 shown whole, so the short form keeps
  // 20 and adds "…". The spaces around the stored text are gone from the full address too.
  storeAddress(QStringLiteral(" https://whisper.lab.university.example:9000 "));
  openPage();
  EXPECT_EQ(page->whisperModelName(), QStringLiteral("Medium"));
  EXPECT_EQ(page->whisperAddress(), QStringLiteral("https://whisper.lab.university.example:9000"));
  EXPECT_EQ(page->whisperAddressShort(), QStringLiteral("whisper.lab.universi…"));
}

TEST_F(ProfileSettingsTest, TheModelRowShowsTheSheetsChoiceAndKeepsItsModelWhenDismissed) {
  ProfileSettingsViewModel& settings = openPage();
  // The answer is queued before the flow starts, because the flow opens its sheet by itself.
  // viewsShown() keeps growing, so the second sheet is entry 1.
  dialogs->answerNextView(QVariant(QStringLiteral("small")));
  awaitTask(settings.whisperModelFlow());
  EXPECT_EQ(settings.whisperModelName(), QStringLiteral("Small"));
  ASSERT_EQ(dialogs->viewsShown().size(), 1);
  EXPECT_EQ(dialogs->viewsShown()[0].arguments.value(QStringLiteral("current")), QStringLiteral("base"));

  dialogs->answerNextView(std::nullopt);
  awaitTask(settings.whisperModelFlow());
  EXPECT_EQ(settings.whisperModelName(), QStringLiteral("Small"));
  // The second sheet is handed "small", the first one's answer, so the row and the sheet agree on
  // the current model.
  EXPECT_EQ(dialogs->viewsShown()[1].arguments.value(QStringLiteral("current")), QStringLiteral("small"));
}

TEST_F(ProfileSettingsTest, TheAddressDialogsAnswerIsStoredAndShown) {
  ProfileSettingsViewModel& settings = openPage();
  const QString fallback = QString::fromLatin1(TranscriptionSettings::kDefaultWhisperHttpBaseUrl);

  dialogs->answerNextView(QVariant(QStringLiteral("http://192.168.1.20:8080")));
  awaitTask(settings.whisperAddressFlow());
  ASSERT_EQ(dialogs->viewsShown().size(), 1);
  EXPECT_EQ(dialogs->viewsShown()[0].name, ProfileSettingsViewModel::whisperServerDialogFile());
  EXPECT_EQ(dialogs->viewsShown()[0].arguments.value(QStringLiteral("address")), fallback);
  EXPECT_EQ(storedAddress(), QStringLiteral("http://192.168.1.20:8080"));
  EXPECT_EQ(settings.whisperAddressShort(), QStringLiteral("192.168.1.20:8080"));

  // Cancelled: nothing changes.
  dialogs->answerNextView(std::nullopt);
  // A cancelled dialog answers nullopt and an emptied field answers an empty string. The first
  // leaves the store alone, the second removes the key.
  awaitTask(settings.whisperAddressFlow());
  EXPECT_EQ(dialogs->viewsShown()[1].arguments.value(QStringLiteral("address")), QStringLiteral("http://192.168.1.20:8080"));
  EXPECT_EQ(storedAddress(), QStringLiteral("http://192.168.1.20:8080"));

  // Saved empty: the stored address goes and the default shows.
  dialogs->answerNextView(QVariant(QString()));
  awaitTask(settings.whisperAddressFlow());
  EXPECT_EQ(storedAddress(), std::nullopt);
  EXPECT_EQ(settings.whisperAddress(), fallback);

  // "還原預設" answers the default, which is stored as such.
  dialogs->answerNextView(QVariant(fallback));
  awaitTask(settings.whisperAddressFlow());
  // The page shows the same address as after the empty answer, but here the key exists. Only the
  // raw read tells the two apart.
  EXPECT_EQ(storedAddress(), fallback);

  // Saving is not checked: any text is stored as typed (trimmed).
  dialogs->answerNextView(QVariant(QStringLiteral("not an address")));
  awaitTask(settings.whisperAddressFlow());
  EXPECT_EQ(storedAddress(), QStringLiteral("not an address"));
  EXPECT_EQ(settings.whisperAddressShort(), QStringLiteral("not an address"));
  EXPECT_TRUE(snacks->texts().isEmpty());
}

TEST_F(ProfileSettingsTest, ADialogAnswerAfterThePageClosedIsDropped) {
  storeAddress(QStringLiteral("http://10.0.0.5:8080"));
  openPage();
  dialogs->answerNextView(QVariant(QStringLiteral("http://10.0.0.9:8080")));
  auto flow = page->whisperAddressFlow();  // the dialog answers one turn later
  page.reset();
  awaitTask(std::move(flow));
  EXPECT_EQ(storedAddress(), QStringLiteral("http://10.0.0.5:8080"));
}

TEST_F(ProfileSettingsTest, TheTestRowTestsTheStoredAddress) {
  storeAddress(whisperAddress());
  ProfileSettingsViewModel& settings = openPage();
  auto flow = settings.whisperTestFlow();
  // Busy is already set when the call returns, before anything is awaited, which is what lets the
  // next call be turned away.
  EXPECT_TRUE(settings.testBusy());
  settings.testWhisper();  // ignored while the test runs
  awaitTask(std::move(flow), 10s);
  EXPECT_FALSE(settings.testBusy());
  // "/health" answering 404 counts: the server is there.
  ASSERT_EQ(whisper.requests().size(), 1);
  EXPECT_EQ(whisper.requests()[0].target, "/health");
  EXPECT_EQ(settings.testStatusText(), QStringLiteral("成功"));
  ASSERT_EQ(snacks->texts().size(), 1);
  // The prefix stops before the port, so the check does not depend on the one the server listens
  // on.
  EXPECT_TRUE(snacks->texts()[0].startsWith(QStringLiteral("Connected to Whisper Large-v3 (127.0.0.1:")))
      << snacks->texts()[0].toStdString();

  // 500 on "/health" and on "/": unreachable, "失敗".
  healthStatus = 500;
  rootStatus = 500;
  awaitTask(settings.whisperTestFlow(), 10s);
  // One request from the first test plus two from this one: "/health" fails, then "/" is tried as
  // a fallback.
  EXPECT_EQ(whisper.requests().size(), 3);
  EXPECT_EQ(whisper.requests()[2].target, "/");
  EXPECT_EQ(settings.testStatusText(), QStringLiteral("失敗"));
  EXPECT_TRUE(snacks->texts().last().contains(QStringLiteral("HTTP 500"))) << snacks->texts().last().toStdString();
}

TEST_F(ProfileSettingsTest, AddressesThatAreNotHttpAreNeverFetched) {
  // The ftp address carries the real server's port, so a fetch that ignored the scheme would show
  // up in its requests.
  const QString port = QString::number(whisper.url(QString()).port());
  for (const QString& address : {QStringLiteral("ftp://127.0.0.1:") + port, QStringLiteral("not an address"),
                                 QStringLiteral("file:///etc/passwd")}) {
    SCOPED_TRACE(address.toStdString());
    storeAddress(address);
    ProfileSettingsViewModel& settings = openPage();
    awaitTask(settings.whisperTestFlow(), 10s);
    EXPECT_EQ(settings.testStatusText(), QStringLiteral("失敗"));
    EXPECT_EQ(snacks->texts().last(), l10n::tr().enterValidUrl());
    EXPECT_FALSE(settings.testBusy());

    // The dialog gets the address as an argument and must refuse it with the same text as the
    // page, which takes it from the store.
    WhisperServerDialogViewModel dialog(container);
    awaitTask(dialog.probeFlow(address), 10s);
    EXPECT_FALSE(dialog.succeeded());
    EXPECT_EQ(dialog.message(), l10n::tr().enterValidUrl());
  }
  EXPECT_TRUE(whisper.requests().isEmpty());
}

TEST_F(ProfileSettingsTest, ATestResultAfterThePageClosedIsDropped) {
  storeAddress(whisperAddress());
  answerDelay = 300ms;
  openPage();
  auto flow = page->whisperTestFlow();
  // Waits until the request has arrived, so the page closes during the 300 ms delay, with the test
  // truly under way.
  ASSERT_TRUE(test_support::waitUntil([&] { return whisper.requests().size() == 1; }));
  page.reset();
  awaitTask(std::move(flow), 10s);
  EXPECT_TRUE(snacks->texts().isEmpty());
}

TEST_F(ProfileSettingsTest, TheDialogTestsTheTypedAddressSavedOrNot) {
  // A second server stands behind the stored address, so a request sent to the wrong one is seen
  // there.
  FakeHttpServer stored;
  ASSERT_TRUE(stored.listen());
  storeAddress(stored.url(QString()).toString());
  WhisperServerDialogViewModel dialog(container);

  auto probing = dialog.probeFlow(QStringLiteral("  ") + whisperAddress() + QStringLiteral(" "));
  EXPECT_TRUE(dialog.probing());
  dialog.probe(QStringLiteral("http://10.255.255.1:1"));  // ignored while the test runs
  awaitTask(std::move(probing), 10s);
  EXPECT_FALSE(dialog.probing());
  EXPECT_TRUE(dialog.succeeded());
  EXPECT_TRUE(dialog.message().startsWith(QStringLiteral("Connected to Whisper Large-v3"))) << dialog.message().toStdString();
  EXPECT_EQ(whisper.requests().size(), 1);
  EXPECT_TRUE(stored.requests().isEmpty());

  // A failed test replaces the message; the next one starts from an empty message.
  healthStatus = 500;
  // Differs from the 500 of "/health", so the message shows which answer is reported: that of "/",
  // the last one tried.
  rootStatus = 503;
  auto failing = dialog.probeFlow(whisperAddress());
  // Checked before awaiting: the old success text is cleared as the test starts, not when its
  // result comes in.
  EXPECT_EQ(dialog.message(), QString());
  awaitTask(std::move(failing), 10s);
  EXPECT_FALSE(dialog.succeeded());
  EXPECT_TRUE(dialog.message().contains(QStringLiteral("HTTP 503"))) << dialog.message().toStdString();
}

TEST_F(ProfileSettingsTest, OnlyTheQuickRecordRowGoesAnywhere) {
  ProfileSettingsViewModel& settings = openPage();
  int rows = 0;
  for (const QVariant& group : settings.groups()) rows += group.toMap().value(QStringLiteral("rows")).toList().size();
  ASSERT_EQ(rows, 14);
  // Runs from -1 to 14, one past each end of the rows 0 to 13, so indexes without a row must be
  // ignored as well.
  for (int index = -1; index <= rows; ++index) settings.tapRow(index);
  // Compares the whole list: sixteen taps leave exactly one call, from row 0.
  EXPECT_EQ(nav->calls(), QStringList{QStringLiteral("push /settings/quick-record")});
  settings.back();
  EXPECT_EQ(nav->calls().last(), QStringLiteral("pop"));
}

}  // namespace
