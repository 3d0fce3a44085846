// The rules of the account forms (field validators, the code field's filter, the resend button's label
// and state) and the resend countdown over a manual sleeper.

#include "features/account/widgets/account_form_rules.h"
#include "features/account/widgets/resend_countdown.h"

#include "core/language/current_locales.h"
#include "l10n/l10n.h"

#include "support/await.h"
#include "support/gate.h"
#include "support/manual_sleeper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

using account_form::codeDigits;
using account_form::normalizedEmail;
using account_form::ResendButtonState;
using account_form::resendButtonState;
using account_form::validateCode;
using account_form::validateEmail;
using account_form::validateNewPassword;
using account_form::validatePassword;
using account_form::validatePasswordConfirmation;
using namespace std::chrono_literals;
using test_support::awaitTask;
using test_support::Gate;
using test_support::ManualSleeper;

namespace {

// Checks the form rules with tables of input and expected result, then takes the countdown through
// its states on a sleeper that the test moves by hand. Expected texts come from l10n::tr(), so the
// fixture sets the app locale before a test body runs and clears it afterwards. The countdown
// fixture builds on this one, and its tests follow one path: start a wait, advance the sleeper,
// press. A press counts once the wait is over, and the result of the task given to setAction()
// decides whether a new wait begins.
class AccountFormRules : public ::testing::Test {
 protected:
  void SetUp() override { setCurrentAppLocale(AppLocale("en")); }
  void TearDown() override { setCurrentAppLocale(std::nullopt); }
};

// Gives length - 1 letters and one digit, so the letter-and-digit rule is met and the length alone
// decides: mixed(72) is 71 letters and a 1. The length must be at least 1.
QString mixed(int length) {
  QString text(length - 1, QLatin1Char('a'));
  return text + QLatin1Char('1');
}

// Trimming also picks between the two messages: a tab and a newline alone end up empty and give
// enterEmail, while a newline inside the text survives and gives emailInvalid.
TEST_F(AccountFormRules, EmailNeedsOneAtSignTextBeforeItAndADotWithTextAroundItAfterIt) {
  const auto& t = l10n::tr();
  const struct {
    QString value;
    // std::nullopt means the value is accepted; otherwise this is the error text.
    std::optional<QString> expected;
  } cases[] = {
      {QStringLiteral("  a@b.co  "), std::nullopt},
      {QStringLiteral("first.last+tag@mail.example.org"), std::nullopt},
      {QStringLiteral("a@b"), t.emailInvalid()},
      {QStringLiteral("a b@c.d"), t.emailInvalid()},
      {QStringLiteral("a@b.c d"), t.emailInvalid()},
      {QStringLiteral("a@@b.c"), t.emailInvalid()},
      {QStringLiteral("a@b@c.d"), t.emailInvalid()},
      {QStringLiteral("@b.c"), t.emailInvalid()},
      {QStringLiteral("a@.c"), t.emailInvalid()},
      {QStringLiteral("a@b."), t.emailInvalid()},
      {QStringLiteral("a@b.co\n"), std::nullopt},  // trimmed first
      {QStringLiteral("a@b.co\nx"), t.emailInvalid()},
      {QStringLiteral(""), t.enterEmail()},
      {QStringLiteral("   "), t.enterEmail()},
      {QStringLiteral("\t\n"), t.enterEmail()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validateEmail(c.value), c.expected) << c.value.toStdString();
  }
}

// The accepted lengths are 8 to 72 units, both included: "abcdef1" has 7 and mixed(73) has 73.
// Length is judged before the mix, so the empty string, which also lacks a letter and a digit,
// gives passwordMin.
TEST_F(AccountFormRules, NewPasswordsAreCountedInUtf16UnitsAndNeedAnAsciiLetterAndDigit) {
  const auto& t = l10n::tr();
  const struct {
    QString value;
    std::optional<QString> expected;
  } cases[] = {
      {QStringLiteral("abcdefg1"), std::nullopt},
      {mixed(72), std::nullopt},
      {QStringLiteral("abcdefgh"), t.passwordMix()},
      {QStringLiteral("12345678"), t.passwordMix()},
      {QStringLiteral("abcdef1"), t.passwordMin()},
      {mixed(73), t.passwordMax()},
      {QStringLiteral("éééééé12"), t.passwordMix()},      // accented letters are no letters
      {QStringLiteral("abcdefg١"), t.passwordMix()},       // nor an Arabic-Indic digit a digit
      {QStringLiteral("😀😀😀😀1"), t.passwordMix()},        // 9 units: long enough, but no letter
      {QStringLiteral("😀😀1a"), t.passwordMin()},           // 6 units
      {QStringLiteral("  abc 1  "), std::nullopt},         // not trimmed
      {QString(), t.passwordMin()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validateNewPassword(c.value), c.expected) << c.value.toStdString();
  }
}

TEST_F(AccountFormRules, ConfirmationSignInPasswordAndCode) {
  const auto& t = l10n::tr();
  // An empty confirmation also differs from the password, but it asks for input and is not called
  // a mismatch.
  EXPECT_EQ(validatePasswordConfirmation(QString(), QStringLiteral("abcdefg1")), t.enterPasswordAgain());
  EXPECT_EQ(validatePasswordConfirmation(QStringLiteral("abcdefg2"), QStringLiteral("abcdefg1")), t.passwordMismatch());
  // The trailing space counts: the two texts are compared without trimming.
  EXPECT_EQ(validatePasswordConfirmation(QStringLiteral("abcdefg1 "), QStringLiteral("abcdefg1")), t.passwordMismatch());
  EXPECT_EQ(validatePasswordConfirmation(QStringLiteral("abcdefg1"), QStringLiteral("abcdefg1")), std::nullopt);

  EXPECT_EQ(validatePassword(QString()), t.enterPassword());
  // Signing in asks just for a password that is not empty. One space passes here, although
  // validateNewPassword would find it too short.
  EXPECT_EQ(validatePassword(QStringLiteral(" ")), std::nullopt);

  // Five digits and an empty field share one message.
  EXPECT_EQ(validateCode(QStringLiteral("12345")), t.enterSixDigitCode());
  EXPECT_EQ(validateCode(QString()), t.enterSixDigitCode());
  EXPECT_EQ(validateCode(QStringLiteral("123456")), std::nullopt);
}

// Filtering comes before the cut to six. "123-456-789" filters to nine digits, of which the first
// six stay; cutting first would leave "123-45" and so five digits. Arabic-Indic and full-width
// digits are dropped, although Unicode classes them as digits.
TEST_F(AccountFormRules, TheCodeFieldKeepsAtMostSixAsciiDigits) {
  const struct {
    const char16_t* typed;
    const char16_t* kept;
  } cases[] = {
      {u"12 34 56", u"123456"},  {u"123-456-789", u"123456"}, {u"abc", u""},
      {u"١٢٣٤٥٦", u""},          {u"12a3", u"123"},           {u"１２３", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(codeDigits(QString::fromUtf16(c.typed)), QString::fromUtf16(c.kept)) << QString::fromUtf16(c.typed).toStdString();
  }
}

TEST_F(AccountFormRules, NormalizedEmailIsTrimmedAndLowerCased) {
  // The part before the at sign is lower-cased too, not just the domain.
  EXPECT_EQ(normalizedEmail(QStringLiteral("  Bob@Example.COM ")), QStringLiteral("bob@example.com"));
}

// Sending outranks the count, so {true, 0} stays disabled even with no wait left. A count of zero
// or below means the wait is over, which is why -3 gives the same state as 0.
TEST_F(AccountFormRules, ResendButtonSaysSendingThenTheSecondsLeftThenResend) {
  const auto& t = l10n::tr();
  const struct {
    bool sending;
    int left;
    ResendButtonState expected;
  } cases[] = {
      {true, 30, {t.sending(), false}},
      {true, 0, {t.sending(), false}},
      {false, 60, {t.resendIn(60), false}},
      {false, 1, {t.resendIn(1), false}},
      {false, 0, {t.resendCode(), true}},
      {false, -3, {t.resendCode(), true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resendButtonState(c.sending, c.left), c.expected) << c.sending << ' ' << c.left;
  }
}

// ---- the countdown ----

class ResendCountdownTest : public AccountFormRules {
 protected:
  // The base call sets the locale for the labels. The sleeper goes in before a test can call
  // start(), so no wait runs on real time.
  void SetUp() override {
    AccountFormRules::SetUp();
    countdown.setSleeper(sleeper);
  }
  void tick(int seconds = 1) { sleeper->advance(std::chrono::seconds(seconds)); }

  // The fixture keeps its own pointer, so that a test can advance the sleeper and count the waits
  // still pending.
  std::shared_ptr<ManualSleeper> sleeper = std::make_shared<ManualSleeper>();
  ResendCountdown countdown;
};

TEST_F(ResendCountdownTest, CountsDownOnceASecondAndIsReadyAfterTheWholeWait) {
  countdown.start(60);
  EXPECT_EQ(countdown.label(), l10n::tr().resendIn(60));
  EXPECT_FALSE(countdown.ready());
  // A single advance of 59 seconds has to take the count from 60 to 1, not down by one step.
  tick(59);
  EXPECT_EQ(countdown.secondsLeft(), 1);
  EXPECT_FALSE(countdown.ready());
  tick();
  EXPECT_EQ(countdown.secondsLeft(), 0);
  EXPECT_TRUE(countdown.ready());
  EXPECT_EQ(countdown.label(), l10n::tr().resendCode());
  // The countdown has ended: no wait is left behind and the seconds stay at 0.
  EXPECT_EQ(sleeper->pending(), 0);
  tick(5);
  EXPECT_EQ(countdown.secondsLeft(), 0);
}

TEST_F(ResendCountdownTest, NoWaitIsReadyAtOnce) {
  countdown.start(0);
  EXPECT_TRUE(countdown.ready());
  EXPECT_EQ(countdown.label(), l10n::tr().resendCode());
  // A wait of zero must not leave a sleep pending.
  EXPECT_EQ(sleeper->pending(), 0);
}

TEST_F(ResendCountdownTest, AStartReplacesTheRunningCountdown) {
  countdown.start(60);
  tick(10);
  countdown.start(5);
  // The new wait counts from 5, so 4 seconds leave 1. The first countdown would stand at 60 - 10 -
  // 4 = 46.
  tick(4);
  EXPECT_EQ(countdown.secondsLeft(), 1);
  tick();
  EXPECT_TRUE(countdown.ready());
  tick(10);  // the replaced countdown does not tick on
  EXPECT_EQ(countdown.secondsLeft(), 0);
}

TEST_F(ResendCountdownTest, AResendThatGivesAWaitCountsDownFromIt) {
  // Holds the action at its co_await, so the test can look at the button while the resend is still
  // under way.
  Gate reply;
  int calls = 0;
  // The value returned is the next wait in seconds; the 30 here shows up as secondsLeft() once the
  // gate opens.
  countdown.setAction([&]() -> QCoro::Task<std::optional<int>> {
    ++calls;
    co_await reply;
    co_return 30;
  });
  countdown.start(1);
  countdown.press();  // disabled: nothing runs
  EXPECT_EQ(calls, 0);
  tick();
  ASSERT_TRUE(countdown.ready());
  countdown.press();
  EXPECT_TRUE(countdown.sending());
  EXPECT_EQ(countdown.label(), l10n::tr().sending());
  countdown.press();  // a second press while sending does nothing
  EXPECT_EQ(calls, 1);
  // The checks below do not wait, so the flow must have run to its end by the time open() returns.
  reply.open();
  EXPECT_FALSE(countdown.sending());
  EXPECT_EQ(countdown.secondsLeft(), 30);
  EXPECT_EQ(countdown.label(), l10n::tr().resendIn(30));
  tick(30);
  EXPECT_TRUE(countdown.ready());
}

TEST_F(ResendCountdownTest, AResendThatGivesNothingOrFailsLeavesTheButtonReady) {
  const struct {
    const char* name;
    bool fail;
  } cases[] = {{"gives nothing", false}, {"fails", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool fail = c.fail;
    // The co_return makes this lambda a coroutine, so the exception is stored in the task and
    // comes out where the task is awaited, not where the lambda is called.
    countdown.setAction([fail]() -> QCoro::Task<std::optional<int>> {
      if (fail) throw std::runtime_error("boom");
      co_return std::nullopt;
    });
    countdown.start(0);
    // Awaiting the flow makes sure it has ended before the state is read, also when the action
    // throws.
    awaitTask(countdown.pressFlow());
    EXPECT_FALSE(countdown.sending());
    EXPECT_TRUE(countdown.ready());
    EXPECT_EQ(countdown.label(), l10n::tr().resendCode());
  }
}

}  // namespace
