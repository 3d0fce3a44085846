// The AI settings screen's flows: key, base URL and model writes with their snacks; the connection test
// through the real gateway at a loopback vendor; the ChatGPT sign-in in the browser (the real callback
// server on a free loopback port, the test playing the browser) and with a device code (a loopback
// sign-in server, the loop's time moved by hand).

#include "ai_settings_fixture.h"

#include "services/ai/ai_key_missing_exception.h"
#include "services/net/http_client.h"
#include "support/qt_printers.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QUrlQuery>

namespace ai_settings_test {
namespace {

using namespace std::chrono_literals;

// A secure store that accepts every write and keeps nothing: a key saved there does not read back.
class ForgetfulSecureStore final : public SecureStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
  QCoro::Task<void> write(QString, QString) override { co_return; }
  QCoro::Task<void> remove(QString) override { co_return; }
};

class AiSettingsFlowTest : public AiSettingsTest {
 protected:
  // Runs a flow of the page to its end.
  void run(QCoro::Task<void> flow) { awaitTask(std::move(flow), 10s); }

  // The browser following the sign-in server's redirect back to the loopback server.
  int browseBack(const QUrl& authorizeUrl) {
    const QString state = QUrlQuery(authorizeUrl).queryItemValue(QStringLiteral("state"));
    QNetworkAccessManager browser;
    QNetworkReply* reply = browser.get(QNetworkRequest(
        QUrl(QStringLiteral("http://127.0.0.1:%1/auth/callback?code=c-1&state=%2").arg(port).arg(state))));
    waitUntil([reply] { return reply->isFinished(); });
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
  }
};

TEST_F(AiSettingsFlowTest, SavingAKeyStoresItTrimmedClearsTheFieldAndSaysForWhichVendor) {
  choose(AiVendor::anthropic, QStringLiteral("claude-3-5-haiku-latest"));
  AiSettingsViewModel& page = openPage();
  page.setApiKeyText(QStringLiteral("  sk-ant-1 "));
  run(page.saveKeyFlow());
  EXPECT_EQ(storedKey(AiVendor::anthropic), QStringLiteral("sk-ant-1"));
  EXPECT_EQ(page.apiKeyText(), QString());
  EXPECT_TRUE(page.hasApiKey());
  EXPECT_EQ(snackTexts(), QStringList{l10n::tr().apiKeySaved(QStringLiteral("Anthropic Claude"))});

  // A blank field writes nothing: the snack asks for a new key, since one is stored.
  page.setApiKeyText(QStringLiteral("   "));
  run(page.saveKeyFlow());
  EXPECT_EQ(storedKey(AiVendor::anthropic), QStringLiteral("sk-ant-1"));
  EXPECT_EQ(snackTexts().last(), l10n::tr().enterNewApiKey());
}

TEST_F(AiSettingsFlowTest, AKeyThatDoesNotReadBackIsReportedAsAbnormal) {
  choose(AiVendor::openai, QStringLiteral("gpt-4o"));
  container = std::make_unique<rx::ProviderContainer>(std::vector<rx::Override>{
      preferenceStoreProvider.overrideWithValue(std::static_pointer_cast<PreferenceStore>(preferences)),
      secureStoreProvider.overrideWithValue(std::make_shared<ForgetfulSecureStore>()),
      screenPortsProvider.overrideWithValue(ScreenPorts{nav, snacks, dialogs}),
  });
  containerRef = container.get();
  AiSettingsViewModel& page = openPage();
  page.setApiKeyText(QStringLiteral("sk-o"));
  run(page.saveKeyFlow());
  EXPECT_EQ(snackTexts(), QStringList{l10n::tr().apiKeySaveAbnormal()});
  EXPECT_EQ(page.apiKeyText(), QString());
}

TEST_F(AiSettingsFlowTest, AStoreFailureIsShownWithItsTextAndKeepsTheField) {
  const auto failing = useFailingSecureStore();
  choose(AiVendor::openai, QStringLiteral("gpt-4o"));
  AiSettingsViewModel& page = openPage();
  failing->failWith(QStringLiteral("keyring locked"));
  page.setApiKeyText(QStringLiteral("sk-o"));
  run(page.saveKeyFlow());
  ASSERT_EQ(snackTexts().size(), 1);
  EXPECT_TRUE(snackTexts()[0].startsWith(l10n::tr().apiKeySaveFailed(QString()))) << snackTexts()[0].toStdString();
  EXPECT_TRUE(snackTexts()[0].contains(QStringLiteral("keyring locked")));
  EXPECT_FALSE(page.hasApiKey());
}

TEST_F(AiSettingsFlowTest, ClearingTheKeyOnlyWhenConfirmed) {
  choose(AiVendor::gemini, QStringLiteral("gemini-1.5-pro"));
  storeKey(AiVendor::gemini, QStringLiteral("sk-g"));
  AiSettingsViewModel& page = openPage();
  ASSERT_TRUE(page.hasApiKey());

  for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
    scripted->answerNext(answer);
    run(page.clearKeyFlow());
    EXPECT_EQ(storedKey(AiVendor::gemini), QStringLiteral("sk-g"));
    EXPECT_TRUE(snackTexts().isEmpty());
  }

  scripted->answerNext(true);
  page.setApiKeyText(QStringLiteral("half-typed"));
  run(page.clearKeyFlow());
  EXPECT_EQ(storedKey(AiVendor::gemini), std::nullopt);
  EXPECT_FALSE(page.hasApiKey());
  EXPECT_EQ(page.apiKeyText(), QString());
  EXPECT_EQ(snackTexts(), QStringList{l10n::tr().apiKeyCleared()});
  ASSERT_EQ(scripted->shown().size(), 3);
  EXPECT_EQ(scripted->shown()[0].title, l10n::tr().clearApiKeyConfirm());
  EXPECT_EQ(scripted->shown()[0].confirmLabel, l10n::tr().clear());
}

TEST_F(AiSettingsFlowTest, TheBaseUrlIsSavedOnlyWhenValid) {
  choose(AiVendor::openaiCompatible, QString());
  AiSettingsViewModel& page = openPage();
  page.setBaseUrlText(QStringLiteral("ftp://10.0.0.2/v1"));
  run(page.saveUrlFlow());
  EXPECT_EQ(snackTexts(), QStringList{l10n::tr().enterValidUrl()});
  EXPECT_EQ(page.baseUrlText(), QStringLiteral("ftp://10.0.0.2/v1"));
  EXPECT_FALSE(page.baseUrlOk());

  // An address with a user name and password is refused by the store: not stored, not reported as saved.
  page.setBaseUrlText(QStringLiteral("http://me:secret@10.0.0.2/v1"));
  EXPECT_THROW(run(page.saveUrlFlow()), AiKeyMissingException);
  EXPECT_FALSE(page.baseUrlOk());
  EXPECT_EQ(page.baseUrlText(), QStringLiteral("http://me:secret@10.0.0.2/v1"));
  EXPECT_EQ(snackTexts(), QStringList{l10n::tr().enterValidUrl()});

  page.setBaseUrlText(QStringLiteral(" http://10.0.0.2:8000/v1 "));
  run(page.saveUrlFlow());
  EXPECT_EQ(snackTexts().last(), l10n::tr().apiUrlSaved());
  EXPECT_EQ(page.baseUrlText(), QString());
  EXPECT_TRUE(page.baseUrlOk());
  EXPECT_EQ(page.baseUrlStatus(), QStringLiteral("http://10.0.0.2:8000/v1"));
}

TEST_F(AiSettingsFlowTest, VendorAndModelChoices) {
  choose(AiVendor::openai, QStringLiteral("gpt-4o"));
  AiSettingsViewModel& page = openPage();
  page.setCustomModelText(QStringLiteral("  ft:gpt-4o:mine "));
  page.applyCustomModel();
  ASSERT_TRUE(waitUntil([&] { return settings()->model() == QStringLiteral("ft:gpt-4o:mine"); }));
  EXPECT_EQ(page.customModelText(), QString());
  EXPECT_EQ(page.usingCustomModel(), l10n::tr().usingCustomModel(QStringLiteral("ft:gpt-4o:mine")));
  EXPECT_EQ(page.modelHint(), QStringLiteral("ft:gpt-4o:mine"));

  page.setCustomModelText(QStringLiteral("   "));
  page.applyCustomModel();  // nothing to store
  page.selectVendor(QStringLiteral("openaiCompatible"));
  ASSERT_TRUE(waitUntil([&] { return settings()->vendor() == AiVendor::openaiCompatible; }));
  EXPECT_EQ(settings()->model(), QString());
  EXPECT_FALSE(page.hasPresets());
  EXPECT_TRUE(page.models().isEmpty());
  EXPECT_EQ(page.keyHeading(), l10n::tr().apiKeyOptional());
  EXPECT_EQ(page.modelHint(), l10n::tr().modelHintCompatible());

  page.selectVendor(QStringLiteral("no such vendor"));
  page.selectVendor(QStringLiteral("gemini"));
  ASSERT_TRUE(waitUntil([&] { return settings()->vendor() == AiVendor::gemini; }));
  page.selectModel(QStringLiteral("gemini-1.5-pro"));
  ASSERT_TRUE(waitUntil([&] { return settings()->model() == QStringLiteral("gemini-1.5-pro"); }));
  const QVariantList models = page.models();
  ASSERT_EQ(models.size(), 3);
  EXPECT_TRUE(models[2].toMap().value(QStringLiteral("selected")).toBool());
  EXPECT_FALSE(models[0].toMap().value(QStringLiteral("selected")).toBool());
  EXPECT_TRUE(snackTexts().isEmpty());
}

// The in-memory secure store whose reads take `delay`, as the keyring's do over the session bus.
class SlowSecureStore final : public SecureStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override {
    if (delay.count() > 0) co_await QCoro::sleepFor(delay);
    auto reading = inner.read(std::move(key));
    co_return co_await std::move(reading);
  }
  QCoro::Task<void> write(QString key, QString value) override { return inner.write(std::move(key), std::move(value)); }
  QCoro::Task<void> remove(QString key) override { return inner.remove(std::move(key)); }

  std::chrono::milliseconds delay{0};
  test_support::InMemorySecureStore inner;
};

// A custom model applied while the settings are still loaded again after a vendor change (a slow keyring)
// belongs to the new vendor, and the load started first, ending last, does not bring back the vendor's
// default model.
TEST_F(AiSettingsFlowTest, AModelAppliedRightAfterAVendorChangeGoesWithTheNewVendor) {
  const auto slow = std::make_shared<SlowSecureStore>();
  useSecureStore(slow);
  build();
  choose(AiVendor::openai, QStringLiteral("gpt-4o"));
  AiSettingsViewModel& page = openPage();
  page.setCustomModelText(QStringLiteral("claude-mine"));

  slow->delay = 150ms;
  page.selectVendor(QStringLiteral("anthropic"));
  slow->delay = 0ms;
  page.applyCustomModel();
  waitUntil([] { return false; }, 400ms);

  const AiSettings stored = awaitTask(store->load());
  EXPECT_EQ(stored.vendor(), AiVendor::anthropic);
  EXPECT_EQ(stored.model(), QStringLiteral("claude-mine"));
  ASSERT_TRUE(settings().has_value());
  EXPECT_EQ(settings()->vendor(), AiVendor::anthropic);
  EXPECT_EQ(settings()->model(), QStringLiteral("claude-mine"));
  EXPECT_EQ(page.usingCustomModel(), l10n::tr().usingCustomModel(QStringLiteral("claude-mine")));
}

// ---- connection test ----

TEST_F(AiSettingsFlowTest, ACompatibleServerWithoutAKeyIsTestedWithoutAuthorization) {
  choose(AiVendor::openaiCompatible, QStringLiteral("llama3.1"));
  storeBaseUrl(vendor.url(QStringLiteral("/v1")).toString());
  AiSettingsViewModel& page = openPage();
  vendorAnswer.delay = std::chrono::milliseconds(300);
  auto flow = page.testConnectionFlow();
  EXPECT_TRUE(waitUntil([&] { return page.testing(); }));
  run(std::move(flow));
  EXPECT_FALSE(page.testing());
  ASSERT_EQ(vendor.requests().size(), 1);
  EXPECT_EQ(vendor.requests()[0].target, "/v1/chat/completions");
  EXPECT_FALSE(vendor.requests()[0].hasHeader("Authorization"));
  EXPECT_TRUE(vendor.requests()[0].body.contains(QStringLiteral("請只回覆「OK」").toUtf8()));
  EXPECT_TRUE(vendor.requests()[0].body.contains("llama3.1"));
  EXPECT_EQ(snackTexts(),
            QStringList{l10n::tr().connectionOk(l10n::tr().vendorOpenaiCompatible(), QStringLiteral("llama3.1"))});
}

TEST_F(AiSettingsFlowTest, AnyReplyCountsAsSuccessAndARefusalAsFailure) {
  choose(AiVendor::openai, QStringLiteral("gpt-4o"));
  storeKey(AiVendor::openai, QStringLiteral("sk-stored"));
  AiSettingsViewModel& page = openPage();
  vendorAnswer = openAiReply("Sure, here you go: not OK at all");
  run(page.testConnectionFlow());
  ASSERT_EQ(vendor.requests().size(), 1);
  EXPECT_EQ(vendor.requests()[0].header("Authorization"), "Bearer sk-stored");
  EXPECT_EQ(snackTexts().last(), l10n::tr().connectionOk(QStringLiteral("OpenAI"), QStringLiteral("gpt-4o")));

  vendorAnswer = json(401, {{"error", {{"message", "bad key"}}}});
  page.setApiKeyText(QStringLiteral(" sk-typed "));
  run(page.testConnectionFlow());
  ASSERT_EQ(vendor.requests().size(), 2);
  EXPECT_EQ(vendor.requests()[1].header("Authorization"), "Bearer sk-typed");
  EXPECT_TRUE(snackTexts().last().startsWith(l10n::tr().connectionFailed(QString()))) << snackTexts().last().toStdString();
  EXPECT_FALSE(page.testing());
  EXPECT_EQ(page.apiKeyText(), QStringLiteral(" sk-typed "));  // a test saves nothing
  EXPECT_EQ(storedKey(AiVendor::openai), QStringLiteral("sk-stored"));
}

TEST_F(AiSettingsFlowTest, ThePlanIsTestedWithTheStoredSessionAndModel) {
  preferences->setString(QLatin1String(preference_keys::kAiChatGptHost), vendor.url(QString()).toString());
  choose(AiVendor::chatgptSubscription, QStringLiteral("gpt-5.6-sol"));
  awaitTask(store->saveChatGptSession(ChatGptSession(QStringLiteral("at-plan"), QStringLiteral("rt-plan"),
                                                     QDateTime::currentMSecsSinceEpoch() + 3'600'000,
                                                     QStringLiteral("acc-plan"), QString(), QStringLiteral("plus"))));
  ScriptedResponse streamed = ScriptedResponse::ok(
      "data: {\"type\":\"response.output_text.delta\",\"delta\":\"OK\"}\n\ndata: [DONE]\n\n");
  streamed.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/event-stream")));
  vendorAnswer = streamed;
  AiSettingsViewModel& page = openPage();
  page.setApiKeyText(QStringLiteral("sk-typed"));  // the plan sends no key
  run(page.testConnectionFlow());
  ASSERT_EQ(vendor.requests().size(), 1);
  EXPECT_EQ(vendor.requests()[0].header("Authorization"), "Bearer at-plan");
  EXPECT_EQ(vendor.requests()[0].header("chatgpt-account-id"), "acc-plan");
  EXPECT_TRUE(vendor.requests()[0].body.contains(QStringLiteral("請只回覆「OK」").toUtf8()));
  EXPECT_TRUE(vendor.requests()[0].body.contains("gpt-5.6-sol"));
  EXPECT_EQ(snackTexts(), QStringList{l10n::tr().connectionOk(l10n::tr().vendorChatgptSubscription(),
                                                              QStringLiteral("gpt-5.6-sol"))});
  EXPECT_FALSE(page.testing());
}

TEST_F(AiSettingsFlowTest, TheStoredKeyGoesOnlyToTheStoredBaseUrl) {
  FakeHttpServer typedServer;
  ASSERT_TRUE(typedServer.listen());
  typedServer.setHandler([](const RecordedRequest&) { return openAiReply("OK"); });
  choose(AiVendor::openaiCompatible, QStringLiteral("llama3.1"));
  storeBaseUrl(vendor.url(QStringLiteral("/v1")).toString());
  storeKey(AiVendor::openaiCompatible, QStringLiteral("sk-stored"));
  AiSettingsViewModel& page = openPage();

  // The stored address, typed again: the stored key goes with it.
  page.setBaseUrlText(QStringLiteral(" ") + vendor.url(QStringLiteral("/v1")).toString());
  run(page.testConnectionFlow());
  ASSERT_EQ(vendor.requests().size(), 1);
  EXPECT_EQ(vendor.requests()[0].header("Authorization"), "Bearer sk-stored");

  // Another address typed: it is tried, without the stored key.
  page.setBaseUrlText(typedServer.url(QStringLiteral("/v1")).toString());
  run(page.testConnectionFlow());
  ASSERT_EQ(typedServer.requests().size(), 1);
  EXPECT_FALSE(typedServer.requests()[0].hasHeader("Authorization"));

  // With a key typed for it, that key goes there.
  page.setApiKeyText(QStringLiteral("sk-typed"));
  run(page.testConnectionFlow());
  ASSERT_EQ(typedServer.requests().size(), 2);
  EXPECT_EQ(typedServer.requests()[1].header("Authorization"), "Bearer sk-typed");
  EXPECT_EQ(vendor.requests().size(), 1);
}

TEST_F(AiSettingsFlowTest, ATestStopsBeforeAnyRequestWhenSomethingIsMissing) {
  struct Case {
    const char* name;
    AiVendor vendor;
    QString model;
    QString typedUrl;
    QString snack;
  };
  const std::vector<Case> cases{
      {"no model", AiVendor::openaiCompatible, "", "", l10n::tr().enterModelFirst()},
      {"an ftp address typed", AiVendor::openaiCompatible, "llama", "ftp://127.0.0.1/v1", l10n::tr().enterValidApiUrlFirst()},
      {"no key", AiVendor::anthropic, "claude-3-5-haiku-latest", "", l10n::tr().enterApiKeyFirst()},
      {"the plan without a sign-in", AiVendor::chatgptSubscription, "gpt-5.5", "", l10n::tr().signInChatgptFirst()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    choose(c.vendor, c.model);
    build();
    AiSettingsViewModel& page = openPage();
    page.setBaseUrlText(c.typedUrl);
    run(page.testConnectionFlow());
    EXPECT_EQ(snackTexts().last(), c.snack);
    EXPECT_FALSE(page.testing());
  }
  EXPECT_TRUE(vendor.requests().isEmpty());
}

// ---- device code ----

class DeviceCodeTest : public AiSettingsFlowTest {
 protected:
  void SetUp() override {
    AiSettingsFlowTest::SetUp();
    choose(AiVendor::chatgptSubscription, QStringLiteral("gpt-5.5"));
  }

  // Waits until the loop sleeps after poll number `count`.
  bool sleepingAfterPoll(int count) {
    return waitUntil([&] { return polls == count && sleeper->pending() == 1; });
  }
};

TEST_F(DeviceCodeTest, ConfirmedAtTheThirdPollClosesTheDialogAndSignsIn) {
  confirmAtPoll = 3;
  AiSettingsViewModel& page = openPage();
  auto flow = page.deviceCodeSignInFlow();
  ASSERT_TRUE(sleepingAfterPoll(1));
  EXPECT_TRUE(page.signingIn());
  ASSERT_EQ(dialogs->shown.size(), 1);
  EXPECT_TRUE(dialogs->open);
  EXPECT_FALSE(dialogs->shown[0].dismissible);
  EXPECT_EQ(dialogs->shown[0].name, AiSettingsViewModel::deviceCodeDialogFile());
  EXPECT_EQ(dialogs->shown[0].arguments.value(QStringLiteral("userCode")), QStringLiteral("WXYZ-7788"));
  ASSERT_EQ(launcher->opened_.size(), 1);
  EXPECT_EQ(launcher->opened_[0], signIn.url(QStringLiteral("/codex/device")));

  passTime(5s);
  ASSERT_TRUE(sleepingAfterPoll(2));
  EXPECT_EQ(sleeper->pauses, (std::vector<std::chrono::milliseconds>{5s, 5s}));
  passTime(5s);
  run(std::move(flow));
  EXPECT_EQ(polls, 3);
  EXPECT_TRUE(waitUntil([&] { return !dialogs->open; }));
  EXPECT_TRUE(dialogs->closedItself);
  EXPECT_EQ(snackTexts(), QStringList{l10n::tr().chatgptSignedIn()});
  EXPECT_FALSE(page.signingIn());
  EXPECT_TRUE(page.chatgptSignedIn());
}

TEST_F(DeviceCodeTest, CancellingStopsPollingAfterTheCurrentPollWithoutASnack) {
  AiSettingsViewModel& page = openPage();
  auto flow = page.deviceCodeSignInFlow();
  ASSERT_TRUE(sleepingAfterPoll(1));
  dialogs->cancel();
  ASSERT_TRUE(waitUntil([&] { return !dialogs->open; }));
  passTime(5s);
  run(std::move(flow));
  EXPECT_EQ(polls, 1);
  EXPECT_TRUE(snackTexts().isEmpty());
  EXPECT_FALSE(page.signingIn());
  EXPECT_FALSE(container->read(deviceCodePollingProvider));
}

TEST_F(DeviceCodeTest, ASignInCompletingDuringTheCancelledPollStillCounts) {
  confirmAtPoll = 2;
  AiSettingsViewModel& page = openPage();
  auto flow = page.deviceCodeSignInFlow();
  ASSERT_TRUE(sleepingAfterPoll(1));
  pollDelay = 300ms;
  passTime(5s);
  ASSERT_TRUE(waitUntil([&] { return polls == 2; }));
  dialogs->cancel();  // while the second poll is under way
  run(std::move(flow));
  EXPECT_EQ(snackTexts(), QStringList{l10n::tr().chatgptSignedIn()});
  EXPECT_TRUE(page.chatgptSignedIn());
  EXPECT_FALSE(page.signingIn());
}

TEST_F(DeviceCodeTest, NineHundredSecondsWithoutConfirmationTimeOut) {
  deviceInterval = "60";
  AiSettingsViewModel& page = openPage();
  auto flow = page.deviceCodeSignInFlow();
  for (int poll = 1; poll <= 15; ++poll) {
    ASSERT_TRUE(sleepingAfterPoll(poll)) << poll;
    passTime(60s);
  }
  run(std::move(flow));
  EXPECT_EQ(polls, 15);  // at 0, 60, ..., 840 s; at 900 s the deadline has come
  EXPECT_TRUE(waitUntil([&] { return !dialogs->open; }));
  EXPECT_TRUE(dialogs->closedItself);
  EXPECT_EQ(snackTexts(), QStringList{l10n::tr().deviceCodeTimeout()});
  EXPECT_FALSE(page.signingIn());
}

TEST_F(DeviceCodeTest, AFailingPollClosesTheDialogAndSaysWhy) {
  pollStatus = 500;
  AiSettingsViewModel& page = openPage();
  run(page.deviceCodeSignInFlow());
  EXPECT_EQ(polls, 1);
  EXPECT_TRUE(waitUntil([&] { return !dialogs->open; }));
  ASSERT_EQ(snackTexts().size(), 1);
  EXPECT_TRUE(snackTexts()[0].startsWith(l10n::tr().deviceCodeLoginFailed(QString()))) << snackTexts()[0].toStdString();
  EXPECT_TRUE(snackTexts()[0].contains(QStringLiteral("500")));
  EXPECT_FALSE(page.signingIn());
}

TEST_F(DeviceCodeTest, ClosingThePageEndsTheLoopAtItsNextTurnShowingNothing) {
  openPage();
  auto flow = viewModel->deviceCodeSignInFlow();
  ASSERT_TRUE(sleepingAfterPoll(1));
  closePage();
  passTime(5s);
  run(std::move(flow));
  EXPECT_EQ(polls, 1);
  EXPECT_TRUE(waitUntil([&] { return !dialogs->open; }));
  EXPECT_TRUE(snackTexts().isEmpty());
}

TEST_F(DeviceCodeTest, ABrowserThatCannotOpenStopsBeforeTheDialog) {
  launcher->answer_ = false;
  AiSettingsViewModel& page = openPage();
  run(page.deviceCodeSignInFlow());
  const QString page_url = signIn.url(QStringLiteral("/codex/device")).toString();
  EXPECT_EQ(snackTexts(), QStringList{l10n::tr().deviceCodeRequestFailed(l10n::tr().cannotOpenBrowser(page_url))});
  EXPECT_TRUE(dialogs->shown.isEmpty());
  EXPECT_EQ(polls, 0);
  EXPECT_FALSE(page.signingIn());
}

TEST_F(DeviceCodeTest, ARefusedCodeRequestIsShown) {
  signIn.enqueue(ScriptedResponse::withStatus(404));
  AiSettingsViewModel& page = openPage();
  run(page.deviceCodeSignInFlow());
  EXPECT_EQ(snackTexts(), QStringList{l10n::tr().deviceCodeRequestFailed(l10n::tr().deviceCodeNotAllowed())});
  EXPECT_TRUE(launcher->opened_.isEmpty());
  EXPECT_TRUE(dialogs->shown.isEmpty());
}

// ---- browser sign-in ----

TEST_F(AiSettingsFlowTest, ClosingThePageEndsABrowserSignInAtOnceAndFreesThePort) {
  choose(AiVendor::chatgptSubscription, QStringLiteral("gpt-5.5"));
  openPage();
  auto first = viewModel->browserSignInFlow();
  ASSERT_TRUE(waitUntil([&] { return launcher->opened_.size() == 1; }));
  EXPECT_TRUE(viewModel->signingIn());
  EXPECT_FALSE(test_support::portBindable(port));
  closePage();
  awaitTask(std::move(first), 1s);
  EXPECT_TRUE(test_support::portBindable(port));
  EXPECT_TRUE(snackTexts().isEmpty());

  // A reopened page binds the port again and completes its sign-in.
  AiSettingsViewModel& page = openPage();
  auto second = page.browserSignInFlow();
  ASSERT_TRUE(waitUntil([&] { return launcher->opened_.size() == 2; }));
  EXPECT_EQ(browseBack(launcher->opened_[1]), 200);
  run(std::move(second));
  EXPECT_EQ(snackTexts(), QStringList{l10n::tr().chatgptSignedIn()});
  EXPECT_TRUE(page.chatgptSignedIn());
  EXPECT_FALSE(page.signingIn());
  EXPECT_EQ(requestsAt("/oauth/token"), 1);
}

TEST_F(AiSettingsFlowTest, ABusyPortOrABrowserThatCannotOpenFailsTheSignIn) {
  choose(AiVendor::chatgptSubscription, QStringLiteral("gpt-5.5"));
  AiSettingsViewModel& page = openPage();
  {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress(QHostAddress::LocalHost), port));
    run(page.browserSignInFlow());
  }
  ASSERT_EQ(snackTexts().size(), 1);
  EXPECT_TRUE(snackTexts()[0].startsWith(l10n::tr().signInFailed(l10n::tr().portBusy(QString::number(port), QString()))))
      << snackTexts()[0].toStdString();
  EXPECT_FALSE(page.signingIn());
  EXPECT_TRUE(launcher->opened_.isEmpty());

  launcher->answer_ = false;
  run(page.browserSignInFlow());
  ASSERT_EQ(launcher->opened_.size(), 1);
  EXPECT_EQ(snackTexts().last(),
            l10n::tr().signInFailed(l10n::tr().cannotOpenBrowser(launcher->opened_[0].toString())));
  EXPECT_TRUE(test_support::portBindable(port));
  EXPECT_FALSE(page.signingIn());
}

TEST_F(AiSettingsFlowTest, SigningOutOnlyWhenConfirmed) {
  choose(AiVendor::chatgptSubscription, QStringLiteral("gpt-5.5"));
  confirmAtPoll = 1;
  AiSettingsViewModel& page = openPage();
  ASSERT_TRUE(awaitTask(notifier()->pollChatGptDeviceLogin(ChatGptDeviceCode{"C", "dev-1", 5, {}})));
  ASSERT_TRUE(page.chatgptSignedIn());

  scripted->answerNext(std::nullopt);
  run(page.signOutFlow());
  EXPECT_TRUE(page.chatgptSignedIn());
  scripted->answerNext(true);
  run(page.signOutFlow());
  EXPECT_FALSE(page.chatgptSignedIn());
  EXPECT_EQ(snackTexts(), QStringList{l10n::tr().signedOutChatgpt()});
  EXPECT_EQ(scripted->shown()[1].confirmLabel, l10n::tr().signOut());
}

}  // namespace
}  // namespace ai_settings_test
