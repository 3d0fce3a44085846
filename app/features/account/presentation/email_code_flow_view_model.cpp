/*
 * Leads a user through address, mailed code, password and closing step, for either registration or
 * password reset. Each submit checks its own fields and then hands a stage coroutine to runAction,
 * which holds the busy flag and turns exceptions into the error line. The stage moves the step on
 * once the service has answered, so a failure leaves the page where it was. The code stage stores
 * the token that the password stage presents. A page can close during a request, so members are
 * touched after a wait only once a QPointer to the view model has been checked.
 */
#include "features/account/presentation/email_code_flow_view_model.h"

#include "core/router/routes.h"
#include "features/account/providers/account_controller.h"
#include "features/account/widgets/account_failure.h"
#include "features/account/widgets/account_form_rules.h"
#include "features/account/widgets/account_snack.h"
#include "l10n/l10n.h"
#include "services/account/auth_service.h"

#include <QPointer>

#include <exception>

namespace {

const QString kRegisterName = QStringLiteral("register");
const QString kResetName = QStringLiteral("resetPassword");
const QString kLoginLocation = routes::login();
const QString kMeLocation = routes::me();

// Empties a text the user typed (a password), overwriting its units first when no other copy shares them.
void wipe(QString& text) {
  // Calling begin() on a shared QString would detach it and overwrite nothing but the fresh copy,
  // hence the test before the fill.
  if (text.isDetached()) std::fill(text.begin(), text.end(), QChar(u'\0'));
  text.clear();
}

}  // namespace

EmailCodeFlowViewModel::EmailCodeFlowViewModel(QObject* parent) : ScreenViewModel(parent) { init(); }

EmailCodeFlowViewModel::EmailCodeFlowViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent) {
  init();
}

EmailCodeFlowViewModel::~EmailCodeFlowViewModel() {
  resend_.stop();
  for (QString* text : {&email_, &code_, &password_, &passwordConfirm_, &nickname_}) wipe(*text);
  verifyToken_.reset();
}

void EmailCodeFlowViewModel::init() {
  // The countdown is a by-value member, yet may have this object as its parent: it is destroyed
  // before the QObject base and takes itself off the child list then, so it is not deleted twice.
  resend_.setParent(this);
  QPointer<EmailCodeFlowViewModel> self(this);
  resend_.setAction([self]() -> QCoro::Task<std::optional<int>> {
    // The action can be called when the view model is already gone; it then reports no new wait.
    if (!self) co_return std::nullopt;
    QCoro::Task<std::optional<int>> resending = self->resendCode();
    co_return co_await std::move(resending);
  });
}

void EmailCodeFlowViewModel::setFlow(EmailFlow flow) {
  if (flow_ == flow) return;
  flow_ = flow;
  emit changed();
}

QString EmailCodeFlowViewModel::flowName() const {
  return flow_ == EmailFlow::registration ? kRegisterName : kResetName;
}

void EmailCodeFlowViewModel::setFlowName(const QString& name) {
  // Any name other than "resetPassword", an empty or misspelt one included, selects the
  // registration.
  setFlow(name == kResetName ? EmailFlow::resetPassword : EmailFlow::registration);
}

void EmailCodeFlowViewModel::setInitialEmail(const QString& email) {
  if (initialEmail_ == email) return;
  initialEmail_ = email;
  // The route's address fills the field as the page opens; what was typed since stays.
  if (email_.isEmpty()) email_ = email;
  emit changed();
}

void EmailCodeFlowViewModel::setEmail(const QString& email) {
  if (email_ == email) return;
  email_ = email;
  emit changed();
}

void EmailCodeFlowViewModel::setPassword(const QString& password) {
  if (password_ == password) return;
  password_ = password;
  emit changed();
}

void EmailCodeFlowViewModel::setPasswordConfirm(const QString& confirm) {
  if (passwordConfirm_ == confirm) return;
  passwordConfirm_ = confirm;
  emit changed();
}

void EmailCodeFlowViewModel::setNickname(const QString& nickname) {
  if (nickname_ == nickname) return;
  nickname_ = nickname;
  emit changed();
}

void EmailCodeFlowViewModel::setRemember(bool remember) {
  if (remember_ == remember) return;
  remember_ = remember;
  emit changed();
}

// Worked out on each call rather than stored: email_ keeps the text as typed, while the stages
// send its normalized form.
QString EmailCodeFlowViewModel::address() const { return account_form::normalizedEmail(email_); }

// Past the initial value, step_ changes nowhere else, so the countdown follows the step. The field
// errors go with each move, but error_ does not: callers that want it gone clear it themselves.
void EmailCodeFlowViewModel::setStep(int step) {
  step_ = step;
  clearFieldErrors();
  // Each arrival at the code step counts down anew from the wait of the last code sent.
  if (step == kCodeStep) {
    resend_.start(resendAfter_);
  } else {
    resend_.stop();
  }
  emit changed();
}

void EmailCodeFlowViewModel::clearFieldErrors() {
  emailError_.clear();
  codeError_.clear();
  passwordError_.clear();
  confirmError_.clear();
}

// ---- submits ----

void EmailCodeFlowViewModel::submitEmail() { runFlow(submitEmailFlow()); }
void EmailCodeFlowViewModel::submitCode() { runFlow(submitCodeFlow()); }
void EmailCodeFlowViewModel::submitPassword() { runFlow(submitPasswordFlow()); }

QCoro::Task<void> EmailCodeFlowViewModel::submitEmailFlow() {
  // Stops a second tap, or a submit meant for another step, before it can start another request.
  if (busy_ || step_ != kEmailStep) co_return;
  emailError_ = account_form::validateEmail(email_).value_or(QString());
  // Published before the early return, so that a new message shows and one from an earlier attempt
  // disappears; an empty text means the field is valid.
  emit changed();
  if (!emailError_.isEmpty()) co_return;
  co_await runAction(&EmailCodeFlowViewModel::emailStage);
}

void EmailCodeFlowViewModel::editCode(const QString& text) {
  const QString digits = account_form::codeDigits(text);
  // A change the filter undid (a seventh digit, a letter) is no edit of the code.
  const bool edited = digits != code_;
  code_ = digits;
  // Emitted even when the digits are unchanged, so that a field showing a rejected character is
  // set back to the filtered text.
  emit changed();
  // Going from "12345" to "123456" is an edit that completes the code, so it is sent. Typing a
  // letter after that filters back to "123456", edited is false, and the same code is not sent
  // twice.
  if (edited && code_.size() == account_form::kCodeLength) submitCode();
}

QCoro::Task<void> EmailCodeFlowViewModel::submitCodeFlow() {
  if (busy_ || step_ != kCodeStep) co_return;
  codeError_ = account_form::validateCode(code_).value_or(QString());
  emit changed();
  if (!codeError_.isEmpty()) co_return;
  co_await runAction(&EmailCodeFlowViewModel::codeStage);
}

QCoro::Task<void> EmailCodeFlowViewModel::submitPasswordFlow() {
  if (busy_ || step_ != kPasswordStep) co_return;
  passwordError_ = account_form::validateNewPassword(password_).value_or(QString());
  // Both checks run before either result is looked at, so two wrong fields show their messages
  // together.
  confirmError_ = account_form::validatePasswordConfirmation(passwordConfirm_, password_).value_or(QString());
  emit changed();
  if (!passwordError_.isEmpty() || !confirmError_.isEmpty()) co_return;
  co_await runAction(&EmailCodeFlowViewModel::passwordStage);
}

QCoro::Task<void> EmailCodeFlowViewModel::runAction(Stage stage) {
  QPointer<EmailCodeFlowViewModel> self(this);
  busy_ = true;
  error_.clear();
  emit changed();
  // Kept in a local because the exception may arrive after the view model has been destroyed;
  // members are written after the check of self.
  std::optional<QString> failure;
  try {
    QCoro::Task<void> running = (this->*stage)();
    co_await std::move(running);
  } catch (const AccountApiException& refusal) {
    failure = refusal.message();
  } catch (...) {
    // A failure the service's client does not describe (an unreadable field of a reply, say): the
    // kind goes to the log, the user learns that it did not work.
    logAccountFailure("e-mail code step", std::current_exception());
    failure = l10n::tr().genericError();
  }
  if (!self) co_return;
  // Assigned only on failure: sendCode reports a refusal by writing error_ itself and returning
  // normally, and an unconditional assignment here would erase that message.
  if (failure) error_ = *failure;
  busy_ = false;
  emit changed();
}

QCoro::Task<void> EmailCodeFlowViewModel::emailStage() {
  QPointer<EmailCodeFlowViewModel> self(this);
  QCoro::Task<std::optional<int>> sending = sendCode();
  const std::optional<int> seconds = co_await std::move(sending);
  // No seconds means the service refused and sendCode has already set the error line, so the step
  // stays.
  if (!seconds || !self || !context()->mounted()) co_return;
  // Must precede setStep, which starts the countdown from this value: a reply of 90 starts it at
  // 90 instead of the initial 60.
  resendAfter_ = *seconds;
  setStep(kCodeStep);
}

QCoro::Task<void> EmailCodeFlowViewModel::codeStage() {
  QPointer<EmailCodeFlowViewModel> self(this);
  const std::shared_ptr<AuthService> auth = read(authServiceProvider);
  const QString to = address();
  QCoro::Task<QString> verifying =
      registration() ? auth->verifyRegisterCode(to, code_) : auth->verifyResetCode(to, code_);
  // A rejected code throws here, so neither the token nor the step changes and runAction shows the
  // message.
  QString token = co_await std::move(verifying);
  if (!self || !context()->mounted()) co_return;
  verifyToken_ = std::move(token);
  setStep(kPasswordStep);
}

QCoro::Task<void> EmailCodeFlowViewModel::passwordStage() {
  QPointer<EmailCodeFlowViewModel> self(this);
  const QString to = address();
  const QString token = verifyToken_.value_or(QString());
  // Registration goes through the account controller because it also signs the member in. A reset
  // calls the service directly and leaves the session alone.
  if (registration()) {
    const auto controller = read(accountControllerProvider.notifier);
    // A nickname of nothing but spaces is passed on as no nickname.
    const QString nickname = nickname_.trimmed();
    QCoro::Task<void> completing =
        controller->completeRegister(nickname.isEmpty() ? std::nullopt : std::optional<QString>(nickname), to,
                                     password_, passwordConfirm_, remember_, token);
    co_await std::move(completing);
  } else {
    const std::shared_ptr<AuthService> auth = read(authServiceProvider);
    QCoro::Task<nlohmann::ordered_json> resetting = auth->resetPassword(to, password_, passwordConfirm_, token);
    co_await std::move(resetting);
  }
  if (!self || !context()->mounted()) co_return;
  setStep(kDoneStep);
}

// A refusal is handled here because there are two callers, the e-mail stage and the countdown's
// resend, and both need the error line. Other exceptions pass through to runAction or to
// resendCode.
QCoro::Task<std::optional<int>> EmailCodeFlowViewModel::sendCode() {
  QPointer<EmailCodeFlowViewModel> self(this);
  const std::shared_ptr<ViewContext> view = context();
  const std::shared_ptr<AuthService> auth = read(authServiceProvider);
  const QString to = address();
  try {
    QCoro::Task<CodeSent> sending = registration() ? auth->sendRegisterCode(to) : auth->sendResetCode(to);
    const CodeSent sent = co_await std::move(sending);
    // Uses the locally held view rather than self, so the notice depends on the view being mounted
    // and on nothing else.
    if (view->mounted()) showAccountSnack(*view, l10n::tr().codeSentTo(to));
    co_return sent.resendAfter;
  } catch (const AccountApiException& refusal) {
    if (self && view->mounted()) {
      self->error_ = refusal.message();
      emit self->changed();
    }
  }
  co_return std::nullopt;
}

// Runs outside runAction, so busy_ is left alone and what sendCode lets through has to be caught
// here.
QCoro::Task<std::optional<int>> EmailCodeFlowViewModel::resendCode() {
  QPointer<EmailCodeFlowViewModel> self(this);
  try {
    QCoro::Task<std::optional<int>> sending = sendCode();
    co_return co_await std::move(sending);
  } catch (...) {
    logAccountFailure("resending the code", std::current_exception());
    if (self) {
      self->error_ = l10n::tr().genericError();
      emit self->changed();
    }
  }
  co_return std::nullopt;
}

// ---- navigation ----

void EmailCodeFlowViewModel::changeEmail() {
  // A stage in flight would still set its own step when it ended, overriding the return to the
  // address.
  if (busy_) return;
  code_.clear();
  error_.clear();
  setStep(kEmailStep);
}

void EmailCodeFlowViewModel::back() {
  if (step_ == kEmailStep || step_ == kDoneStep) {
    context()->nav()->pop();
    return;
  }
  // The code, the verify token and the typed passwords stay for the way forward again.
  error_.clear();
  // From the password step this gives the code step and restarts the countdown; from the code step
  // it gives the address step and stops it.
  setStep(step_ - 1);
}

void EmailCodeFlowViewModel::finish() {
  if (step_ != kDoneStep) return;
  const std::shared_ptr<NavPort> nav = context()->nav();
  if (registration()) {
    // Opened with nothing beneath it, the signed-in member goes to the Me tab.
    if (nav->canPop()) {
      // LoginViewModel tells the two flows apart by this result: true after a registration, the
      // address as a string after a reset.
      nav->pop(true);
    } else {
      nav->go(kMeLocation);
    }
    return;
  }
  if (nav->canPop()) {
    nav->pop(address());
  } else {
    nav->pushReplacement(kLoginLocation, address());
  }
}

void EmailCodeFlowViewModel::signInInstead() {
  const std::shared_ptr<NavPort> nav = context()->nav();
  if (nav->canPop()) {
    // Closes without a value, unlike finish, so a waiting sign-in page does not take it for a
    // completed flow.
    nav->pop();
  } else {
    nav->pushReplacement(kLoginLocation);
  }
}
