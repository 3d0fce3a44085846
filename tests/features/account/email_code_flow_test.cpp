// The registration and password-reset flows through EmailCodeFlowViewModel, against the loopback fake
// of the account service (its address in the preference store, as the application reads it), the
// in-memory stores, the real account controller and recording navigation and snack ports.

#include "features/account/presentation/email_code_flow_view_model.h"

#include "core/language/current_locales.h"
#include "features/account/providers/account_controller.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"
#include "shared/ports/screen_ports.h"

#include "support/account_failure.h"
#include "support/await.h"
#include "support/fake_account_server.h"
#include "support/in_memory_preference_store.h"
#include "support/in_memory_secure_store.h"
#include "support/log_capture.h"
#include "support/manual_sleeper.h"
#include "support/recording_ports.h"
#include "support/scripted_dialog_port.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <chrono>

using namespace test_support;
using namespace std::chrono_literals;
using nlohmann::ordered_json;

namespace {

// Typed text and the address expected from it: the outer blanks are removed and the capitals
// lowered.
const QString kTyped = QStringLiteral("  Bob@Example.COM ");
const QString kAddress = QStringLiteral("bob@example.com");
// Holds capitals and a space, so the comparison with the request's body shows that a password is
// sent as typed, unlike the address.
const QString kPassword = QStringLiteral("Zq81xkwp secret");
const QString kAnn = QStringLiteral("ann@example.org");

// Returns an empty string both for a missing key and for a value that is not text. Where that
// difference matters, as with a null display_name, the test looks at the JSON itself.
QString field(const AccountRequest& request, const char* key) {
  const ordered_json body = request.json();
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The members are public because the failure table's arrange functions reach the server, the
// listener and useEndpoint through a reference to this base class, which protected access would
// not allow.
class EmailCodeFlowTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Set before a test asks l10n::tr() for its expected texts, and cleared in TearDown so that
    // the choice does not carry over to other tests.
    setCurrentAppLocale(AppLocale("en"));
    ASSERT_TRUE(server.listen());
    server.addMember({QStringLiteral("u-ann"), kAnn, QStringLiteral("old-pass1"), std::nullopt});
    useEndpoint(server.endpoint());
  }
  void TearDown() override {
    // The view models are gone by now: each countdown they left ends at its next tick instead of
    // waiting on the manual sleeper for ever.
    sleeper->advance(1s);
    EXPECT_EQ(sleeper->pending(), 0);
    setCurrentAppLocale(std::nullopt);
  }

  // Writes to the preference store that the container is built over, so a test that wants another
  // address calls this before open().
  void useEndpoint(const QString& endpoint) {
    preferences->setString(QString::fromLatin1(preference_keys::kAccountServiceUrl), endpoint);
  }

  // Builds the container on the first call and reuses it afterwards. It takes the ports as they
  // are at that moment, so a test that replaces nav must also reset the container before calling
  // this. The view model refers to the container and has to be destroyed before such a reset.
  std::unique_ptr<EmailCodeFlowViewModel> open(EmailFlow flow, const QString& email = {}) {
    if (!container) {
      container = std::make_unique<rx::ProviderContainer>(std::vector<rx::Override>{
          preferenceStoreProvider.overrideWithValue(std::shared_ptr<PreferenceStore>(preferences)),
          secureStoreProvider.overrideWithValue(std::shared_ptr<SecureStore>(secure)),
          screenPortsProvider.overrideWithValue(ScreenPorts{nav, snacks, dialogs}),
      });
    }
    auto viewModel = std::make_unique<EmailCodeFlowViewModel>(*container);
    // Has to be in place before the first code is sent, since that starts the countdown; from then
    // on time moves only through sleeper->advance().
    viewModel->countdown().setSleeper(sleeper);
    viewModel->setFlow(flow);
    if (!email.isEmpty()) viewModel->setInitialEmail(email);
    return viewModel;
  }

  // Waits until the submit the view model started itself (a complete code) has ended.
  bool settled(EmailCodeFlowViewModel& viewModel) {
    // editCode hands back no task to await, so busy is polled. This relies on busy being true by
    // the time editCode returns; if it were still false, the wait would end at once.
    return waitUntil([&] { return !viewModel.busy(); });
  }

  // Steps 0 to 2 with the address typed with capitals and spaces and the fake's code.
  void reachPasswordStep(EmailCodeFlowViewModel& viewModel, const QString& typed) {
    // The helper returns void because the ASSERT macros need it. A failed one ends this helper
    // only, not the test that called it, so callers that depend on the step check it again.
    viewModel.setEmail(typed);
    awaitTask(viewModel.submitEmailFlow());
    ASSERT_EQ(viewModel.step(), 1) << viewModel.error().toStdString();
    viewModel.editCode(QStringLiteral("123456"));
    ASSERT_TRUE(settled(viewModel));
    ASSERT_EQ(viewModel.step(), 2) << viewModel.error().toStdString();
  }

  void reachDoneStep(EmailCodeFlowViewModel& viewModel, const QString& typed) {
    reachPasswordStep(viewModel, typed);
    viewModel.setPassword(kPassword);
    viewModel.setPasswordConfirm(kPassword);
    awaitTask(viewModel.submitPasswordFlow());
    ASSERT_EQ(viewModel.step(), 3) << viewModel.error().toStdString();
  }

  // Reads the same container the view model works on, so it shows a sign-in made there. Needs
  // open() to have been called.
  AccountState account() { return container->read(accountControllerProvider); }

  FakeAccountServer server;
  std::shared_ptr<InMemoryPreferenceStore> preferences = std::make_shared<InMemoryPreferenceStore>();
  std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
  std::shared_ptr<RecordingNavPort> nav = std::make_shared<RecordingNavPort>();
  std::shared_ptr<RecordingSnackPort> snacks = std::make_shared<RecordingSnackPort>();
  std::shared_ptr<ScriptedDialogPort> dialogs = std::make_shared<ScriptedDialogPort>();
  std::shared_ptr<ManualSleeper> sleeper = std::make_shared<ManualSleeper>();
  // Declared after the server, the stores and the ports, so it is destroyed before them.
  std::unique_ptr<rx::ProviderContainer> container;
  QTcpServer plain;
};

TEST_F(EmailCodeFlowTest, RegistrationSendsTheAddressLowerCasedAndSignsTheNewMemberIn) {
  auto viewModel = open(EmailFlow::registration);

  // A malformed address is refused under the field and nothing is sent.
  viewModel->setEmail(QStringLiteral("bob@example"));
  // The refusal leaves the flow on step 0, so the same view model can go on to the password step
  // below.
  awaitTask(viewModel->submitEmailFlow());
  EXPECT_EQ(viewModel->emailError(), l10n::tr().emailInvalid());
  EXPECT_TRUE(server.requests().isEmpty());

  reachPasswordStep(*viewModel, kTyped);
  EXPECT_TRUE(viewModel->emailError().isEmpty());
  EXPECT_EQ(viewModel->address(), kAddress);
  // A single snack for both steps: sending the code announces itself, accepting the code does not.
  EXPECT_EQ(snacks->texts(), QStringList{l10n::tr().codeSentTo(kAddress)});
  EXPECT_EQ(snacks->shown().first().style, SnackStyle::plain);

  // A confirmation that differs is refused under its field; nothing is sent.
  viewModel->setNickname(QStringLiteral("   "));
  viewModel->setPassword(kPassword);
  viewModel->setPasswordConfirm(kPassword + QLatin1Char('x'));
  awaitTask(viewModel->submitPasswordFlow());
  EXPECT_EQ(viewModel->confirmError(), l10n::tr().passwordMismatch());
  EXPECT_TRUE(server.requests(QStringLiteral("auth/register/complete")).isEmpty());

  viewModel->setPasswordConfirm(kPassword);
  awaitTask(viewModel->submitPasswordFlow());
  ASSERT_EQ(viewModel->step(), 3) << viewModel->error().toStdString();
  EXPECT_TRUE(viewModel->confirmError().isEmpty());

  const QList<AccountRequest> requests = server.requests();
  // One request each to send the code, verify it and complete the registration. The malformed
  // address and the differing confirmation added none.
  ASSERT_EQ(requests.size(), 3);
  for (const AccountRequest& request : requests) EXPECT_EQ(field(request, "email"), kAddress) << request.operation.toStdString();
  const ordered_json complete = requests.last().json();
  EXPECT_TRUE(complete.at("display_name").is_null());  // a nickname of blanks is none
  EXPECT_EQ(field(requests.last(), "password"), kPassword);
  // The test never sets this, so true is what the flow sends by default.
  EXPECT_EQ(complete.at("remember"), true);

  // Signed in through the controller: the state names the new member.
  ASSERT_TRUE(account().user().has_value());
  EXPECT_EQ(account().user()->email(), kAddress);

  // Finishing pops with true, which the page beneath can tell from the invalid result that back()
  // leaves.
  viewModel->finish();
  EXPECT_EQ(nav->calls(), QStringList{QStringLiteral("pop")});
  EXPECT_EQ(nav->popResults(), QList<QVariant>{QVariant(true)});
}

TEST_F(EmailCodeFlowTest, TheSixthDigitSendsTheCodeOnceAndAWrongCodeKeepsTheCodeStep) {
  auto viewModel = open(EmailFlow::registration);
  viewModel->setEmail(kTyped);
  awaitTask(viewModel->submitEmailFlow());
  ASSERT_EQ(viewModel->step(), 1);
  // Takes the countdown from 60 to 50, so that the check after the wrong code can tell a countdown
  // that ran on from one that was restarted.
  sleeper->advance(10s);
  ASSERT_EQ(viewModel->countdown().secondsLeft(), 50);

  const auto verifies = [&] { return server.requests(QStringLiteral("auth/register/verify-code")).size(); };
  // Five digits are one short, so nothing is sent.
  viewModel->editCode(QStringLiteral("65432"));
  EXPECT_EQ(verifies(), 0);
  viewModel->editCode(QStringLiteral("654321"));
  ASSERT_TRUE(settled(*viewModel));
  EXPECT_EQ(verifies(), 1);
  EXPECT_EQ(viewModel->step(), 1);
  EXPECT_EQ(viewModel->error(), QStringLiteral("The code is wrong or has expired."));
  // A seventh digit is dropped and sends nothing again.
  viewModel->editCode(QStringLiteral("6543219"));
  EXPECT_EQ(viewModel->code(), QStringLiteral("654321"));
  // Checked without waiting: a submit started by this edit would have made the view model busy.
  // Cut to six digits the code is again 654321, and the refused code is not sent a second time.
  EXPECT_FALSE(viewModel->busy());
  EXPECT_EQ(verifies(), 1);
  // The countdown goes on from where it was.
  sleeper->advance(1s);
  // 50 less one second. A restarted countdown would show 59 here, and a stopped one 50.
  EXPECT_EQ(viewModel->countdown().secondsLeft(), 49);

  // Pasted with spaces: the six digits are kept and sent at once, without `next`.
  viewModel->editCode(QStringLiteral("12 34 56"));
  // The blanks must go before the text is cut to six characters: cutting "12 34 56" first would
  // leave "12 34 " and only four digits.
  EXPECT_EQ(viewModel->code(), QStringLiteral("123456"));
  ASSERT_TRUE(settled(*viewModel));
  // The refused 654321 and this code, one request for each.
  EXPECT_EQ(verifies(), 2);
  EXPECT_EQ(field(server.requests(QStringLiteral("auth/register/verify-code")).last(), "code"),
            QStringLiteral("123456"));
  EXPECT_EQ(viewModel->step(), 2);
  EXPECT_TRUE(viewModel->error().isEmpty());
}

TEST_F(EmailCodeFlowTest, BackGoesBackAStepOnTheCodeAndPasswordStepsAndClosesOnTheOthers) {
  auto viewModel = open(EmailFlow::registration);
  viewModel->setEmail(kTyped);
  awaitTask(viewModel->submitEmailFlow());
  viewModel->editCode(QStringLiteral("123456"));
  ASSERT_TRUE(settled(*viewModel));
  ASSERT_EQ(viewModel->step(), 2);
  // The countdown started at 60 would now stand at 40, so the 60 expected after back() can only
  // come from a new one.
  sleeper->advance(20s);
  viewModel->setPassword(kPassword);

  viewModel->back();
  EXPECT_EQ(viewModel->step(), 1);
  // Stepping back keeps what was entered, here the code and below it the password; changeEmail()
  // is the call that clears the code.
  EXPECT_EQ(viewModel->code(), QStringLiteral("123456"));
  EXPECT_EQ(viewModel->countdown().secondsLeft(), 60);  // a new countdown from the stored wait
  EXPECT_EQ(viewModel->password(), kPassword);
  viewModel->back();
  EXPECT_EQ(viewModel->step(), 0);
  EXPECT_TRUE(nav->calls().isEmpty());
  viewModel->back();
  EXPECT_EQ(nav->calls(), QStringList{QStringLiteral("pop")});
  // An invalid QVariant means the page closed without a result.
  EXPECT_FALSE(nav->popResults().first().isValid());
}

TEST_F(EmailCodeFlowTest, RegistrationClosedOnTheLastStepOrWithNothingBeneathIt) {
  const struct {
    const char* name;
    bool canPop;
    bool finish;
    QStringList calls;
    QVariant result;
  } cases[] = {
      {"back pops without a result", true, false, {QStringLiteral("pop")}, QVariant()},
      {"finish with nothing beneath goes to the Me tab", false, true, {QStringLiteral("go /me")}, QVariant()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The port is replaced before the container is reset, and open() then builds a new container
    // around it. The previous round's view model is already gone, as it lives inside the loop
    // body.
    nav = std::make_shared<RecordingNavPort>();
    nav->setCanPop(c.canPop);
    container.reset();
    auto viewModel = open(EmailFlow::registration);
    reachDoneStep(*viewModel, QStringLiteral("new%1@example.com").arg(int(c.finish)));
    c.finish ? viewModel->finish() : viewModel->back();
    EXPECT_EQ(nav->calls(), c.calls);
    // Only the round that pops has a result to compare; the other navigates with go and leaves
    // this list empty.
    if (!nav->popResults().isEmpty()) {
      EXPECT_EQ(nav->popResults().first(), c.result);
    }
    EXPECT_TRUE(account().user().has_value());  // signed in either way
  }
}

TEST_F(EmailCodeFlowTest, TheResetStartsWithTheRoutesAddressAndReturnsItLowerCased) {
  const struct {
    const char* name;
    bool canPop;
    QStringList calls;
  } cases[] = {
      {"pops with the address", true, {QStringLiteral("pop")}},
      {"replaces itself with the sign-in", false, {QStringLiteral("replace /me/login")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nav = std::make_shared<RecordingNavPort>();
    nav->setCanPop(c.canPop);
    container.reset();
    // Gives fresh1pass and then fresh0pass. Both rounds reset the same member, so with one shared
    // password the second check would pass on what the first round left behind.
    const QString newPassword = QStringLiteral("fresh%1pass").arg(int(c.canPop));
    auto viewModel = open(EmailFlow::resetPassword, QStringLiteral(" Ann@Example.ORG"));
    // The field shows the route's address exactly as given, blank and capitals included; only what
    // is sent and returned is normalised.
    EXPECT_EQ(viewModel->email(), QStringLiteral(" Ann@Example.ORG"));
    awaitTask(viewModel->submitEmailFlow());
    ASSERT_EQ(viewModel->step(), 1) << viewModel->error().toStdString();
    viewModel->back();  // never closes the page on the code step
    EXPECT_EQ(viewModel->step(), 0);
    awaitTask(viewModel->submitEmailFlow());
    viewModel->editCode(QStringLiteral("123456"));
    ASSERT_TRUE(settled(*viewModel));
    ASSERT_EQ(viewModel->step(), 2) << viewModel->error().toStdString();
    viewModel->back();  // nor on the password step
    EXPECT_EQ(viewModel->step(), 1);
    EXPECT_TRUE(nav->calls().isEmpty());
    // The fake takes each code once, so the way forward again starts with a new one.
    viewModel->changeEmail();
    // Unlike back(), which keeps the code, changing the address drops it.
    EXPECT_TRUE(viewModel->code().isEmpty());
    awaitTask(viewModel->submitEmailFlow());
    viewModel->editCode(QStringLiteral("123456"));
    ASSERT_TRUE(settled(*viewModel));
    ASSERT_EQ(viewModel->step(), 2);
    viewModel->setPassword(newPassword);
    viewModel->setPasswordConfirm(newPassword);
    awaitTask(viewModel->submitPasswordFlow());
    ASSERT_EQ(viewModel->step(), 3) << viewModel->error().toStdString();
    // Looks at the service's own record, so the step reached in the view model is not the only
    // evidence that the reset went through.
    EXPECT_EQ(server.member(kAnn)->password, newPassword);
    EXPECT_FALSE(account().user().has_value());  // a reset signs nobody in

    viewModel->finish();
    EXPECT_EQ(nav->calls(), c.calls);
    // A pop carries the address as its result, a replace carries it as the route's extra. value(0)
    // yields an invalid QVariant for an empty list, so a missing address fails the comparison
    // below and does not index out of range.
    const QVariant returned = c.canPop ? nav->popResults().value(0) : nav->extras().value(0);
    EXPECT_EQ(returned, QVariant(kAnn));
  }
}

TEST_F(EmailCodeFlowTest, FailuresShowInRedUnderTheStepWhichStaysAsItWas) {
  // Built inside the test because the expected texts come from l10n::tr() and need the language
  // chosen in SetUp.
  const struct {
    const char* name;
    std::function<void(EmailCodeFlowTest&)> arrange;
    QString expected;
  } cases[] = {
      {"no service at the address", [](EmailCodeFlowTest& t) { t.useEndpoint(deadAccountEndpoint()); },
       l10n::tr().networkUnavailable()},
      {"no TLS at the https address",
       [](EmailCodeFlowTest& t) {
         // A listener that answers in plain text at once, so the TLS handshake fails there.
         ASSERT_TRUE(t.plain.listen(QHostAddress::LocalHost, 0));
         // One signal may stand for several waiting connections, so the loop takes them until none
         // is left. disconnectFromHost() still sends the pending bytes before it closes.
         QObject::connect(&t.plain, &QTcpServer::newConnection, &t.plain, [&t] {
           while (QTcpSocket* socket = t.plain.nextPendingConnection()) {
             socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
             socket->disconnectFromHost();
           }
         });
         // Listening on port 0 lets the system pick a free port, so the address can be put
         // together only after listen().
         t.useEndpoint(QStringLiteral("https://127.0.0.1:%1/api/index.php").arg(t.plain.serverPort()));
       },
       l10n::tr().networkUnavailable()},
      {"a refusal with markup",
       [](EmailCodeFlowTest& t) {
         t.server.script(QStringLiteral("auth/register/send-code"),
                         FakeAccountServer::refusal(429, QStringLiteral("too_many"), QStringLiteral("<b>x</b>")));
       },
       QStringLiteral("<b>x</b>")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new container for each case, so nothing the previous one built is reused.
    container.reset();
    // Undoes the address left by the previous case before arrange runs. The last case only scripts
    // the server and would otherwise still talk to the plain listener.
    useEndpoint(server.endpoint());
    c.arrange(*this);
    auto viewModel = open(EmailFlow::registration);
    viewModel->setEmail(kTyped);
    awaitTask(viewModel->submitEmailFlow());
    EXPECT_EQ(viewModel->step(), 0);
    EXPECT_EQ(viewModel->error(), c.expected);
    EXPECT_FALSE(viewModel->busy());
    // After a failure the field keeps the typed text, with its blanks and capitals, and not the
    // normalised address that was sent.
    EXPECT_EQ(viewModel->email(), kTyped);
  }
}

TEST_F(EmailCodeFlowTest, AReplyTheClientCannotReadShowsTheGenericErrorAndLogsOnlyItsKind) {
  auto viewModel = open(EmailFlow::registration);
  viewModel->setEmail(kTyped);
  awaitTask(viewModel->submitEmailFlow());
  ASSERT_EQ(viewModel->step(), 1);
  // "ok" without a "verify_token".
  server.script(QStringLiteral("auth/register/verify-code"), FakeAccountServer::success(ordered_json::object()));
  // Starts after the code was sent, so the lines checked below come from the verify step alone.
  LogCapture log;
  viewModel->editCode(QStringLiteral("123456"));
  ASSERT_TRUE(settled(*viewModel));
  EXPECT_EQ(viewModel->step(), 1);
  EXPECT_EQ(viewModel->error(), l10n::tr().genericError());
  EXPECT_TRUE(snacks->texts().size() == 1);  // only the code's snack: the failure is in the form
  const QString lines = LogCapture::lines().join(QLatin1Char('\n'));
  // The first check makes sure the failure was logged at all; without it the two absences below
  // would also hold for an empty log.
  EXPECT_TRUE(lines.contains(QStringLiteral("[account]"))) << lines.toStdString();
  EXPECT_FALSE(lines.contains(kAddress)) << lines.toStdString();
  EXPECT_FALSE(lines.contains(QStringLiteral("123456"))) << lines.toStdString();
}

TEST_F(EmailCodeFlowTest, AResendThatIsRefusedShowsTheMessageAndLeavesTheButtonReady) {
  auto viewModel = open(EmailFlow::registration);
  viewModel->setEmail(kTyped);
  awaitTask(viewModel->submitEmailFlow());
  ASSERT_EQ(viewModel->step(), 1);
  // Runs the whole wait of 60 seconds down to zero, which makes the button ready.
  sleeper->advance(60s);
  ASSERT_TRUE(viewModel->countdown().ready());

  server.script(QStringLiteral("auth/register/send-code"),
                FakeAccountServer::refusal(429, QStringLiteral("too_many"), QStringLiteral("Slow down.")));
  awaitTask(viewModel->countdown().pressFlow());
  EXPECT_EQ(viewModel->error(), QStringLiteral("Slow down."));
  // The refused press starts no new wait, so the button can be pressed again at once and its label
  // shows no seconds.
  EXPECT_TRUE(viewModel->countdown().ready());
  EXPECT_EQ(viewModel->countdown().label(), l10n::tr().resendCode());

  // One that goes through counts down from the reply's wait; the stored wait stays as it was.
  server.setResendAfter(ordered_json(30));
  // The scripted refusal answered one request only; this press gets the fake's normal reply, with
  // the wait of 30 set above.
  awaitTask(viewModel->countdown().pressFlow());
  EXPECT_EQ(viewModel->countdown().secondsLeft(), 30);
  // Still the wait from the first sending, which is the one a return from the password step counts
  // down from again.
  EXPECT_EQ(viewModel->resendAfter(), 60);
  // The first sending, the refused resend and the one that went through.
  EXPECT_EQ(server.requests(QStringLiteral("auth/register/send-code")).size(), 3);
}

}  // namespace
