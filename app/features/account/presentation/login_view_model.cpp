/*
 * Runs the sign-in page: it fills in an address once at opening, checks both fields, signs in
 * through the account controller and then leaves. Two side trips push another page and wait for
 * its result: a reset hands back the address to sign in with, while a registration hands back true
 * and closes this page as well. Each flow holds the view context itself and checks a QPointer
 * after its wait, because the page may have closed in between.
 */
#include "features/account/presentation/login_view_model.h"

#include "core/router/routes.h"
#include "features/account/presentation/login_rules.h"
#include "features/account/providers/account_controller.h"
#include "features/account/widgets/account_failure.h"
#include "features/account/widgets/account_form_rules.h"
#include "features/account/widgets/account_snack.h"
#include "l10n/l10n.h"

#include <QPointer>

#include <exception>

LoginViewModel::LoginViewModel(QObject* parent) : ScreenViewModel(parent) {}

LoginViewModel::LoginViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent) {}

LoginViewModel::~LoginViewModel() {
  if (password_.isDetached()) std::fill(password_.begin(), password_.end(), QChar(u'\0'));
  password_.clear();
}

// Stores the address without touching the field; start copies it over, so it has to be set before
// start runs.
void LoginViewModel::setInitialEmail(const QString& email) {
  if (initialEmail_ == email) return;
  initialEmail_ = email;
  emit changed();
}

void LoginViewModel::setEmail(const QString& email) {
  if (email_ == email) return;
  email_ = email;
  emit changed();
}

void LoginViewModel::setPassword(const QString& password) {
  if (password_ == password) return;
  password_ = password;
  emit changed();
}

void LoginViewModel::setRemember(bool remember) {
  if (remember_ == remember) return;
  remember_ = remember;
  emit changed();
}

void LoginViewModel::start() {
  // prefill lets the route's address win over typed text, so a second run could replace what the
  // user has entered since.
  if (started_) return;
  started_ = true;
  std::optional<QString> last;
  // The stored address is read only when the route brings none, since prefill would ignore it
  // otherwise.
  if (initialEmail_.isEmpty()) last = read(accountControllerProvider.notifier)->lastEmail();
  if (const auto filled = login_form::prefill(initialEmail_, email_, last)) {
    email_ = *filled;
    emit changed();
  }
}

void LoginViewModel::submit() { runFlow(submitFlow()); }
void LoginViewModel::forgotPassword() { runFlow(forgotPasswordFlow()); }
void LoginViewModel::createAccount() { runFlow(createAccountFlow()); }

QCoro::Task<void> LoginViewModel::submitFlow() {
  if (busy_) co_return;
  emailError_ = account_form::validateEmail(email_).value_or(QString());
  passwordError_ = account_form::validatePassword(password_).value_or(QString());
  emit changed();
  if (!emailError_.isEmpty() || !passwordError_.isEmpty()) co_return;

  QPointer<LoginViewModel> self(this);
  const std::shared_ptr<ViewContext> view = context();
  const auto controller = read(accountControllerProvider.notifier);
  // Set before the first wait, so a second submit during the request ends at the check above.
  busy_ = true;
  error_.clear();
  emit changed();
  std::optional<QString> failure;
  try {
    QCoro::Task<void> signingIn = controller->login(email_, password_, remember_);
    co_await std::move(signingIn);
  } catch (const AccountApiException& refusal) {
    failure = refusal.message();
  } catch (...) {
    logAccountFailure("sign-in", std::current_exception());
    failure = l10n::tr().genericError();
  }
  // The outcome waits in a local until here, as the view model may be gone by the time the request
  // ends.
  if (!self) co_return;
  busy_ = false;
  if (failure) error_ = *failure;
  emit changed();
  if (failure || !view->mounted()) co_return;
  // Shown before leave, while the view is still mounted.
  showAccountSnack(*view, l10n::tr().signInSuccess());
  leave();
}

bool LoginViewModel::canGoBack() const { return context()->nav()->canPop(); }

void LoginViewModel::back() {
  const std::shared_ptr<NavPort> nav = context()->nav();
  if (nav->canPop()) nav->pop();
}

void LoginViewModel::leave() {
  const std::shared_ptr<NavPort> nav = context()->nav();
  if (nav->canPop()) {
    nav->pop(true);
  } else {
    nav->go(routes::me());
  }
}

QCoro::Task<void> LoginViewModel::forgotPasswordFlow() {
  QPointer<LoginViewModel> self(this);
  const std::shared_ptr<ViewContext> view = context();
  const std::shared_ptr<NavPort> nav = view->nav();
  QCoro::Task<std::optional<QVariant>> pushed =
      nav->pushForResult(routes::forgotPassword(), email_.trimmed());
  const std::optional<QVariant> result = co_await std::move(pushed);
  // The reset page closes with a string once the password has been changed; leaving it early gives
  // no string, and the fields stay as they are.
  if (!result || result->typeId() != QMetaType::QString || !self || !view->mounted()) co_return;
  email_ = result->toString();
  // The typed password belongs to the time before the reset, so it is dropped.
  password_.clear();
  emit changed();
  showAccountSnack(*view, l10n::tr().passwordUpdatedSignIn());
}

QCoro::Task<void> LoginViewModel::createAccountFlow() {
  QPointer<LoginViewModel> self(this);
  const std::shared_ptr<ViewContext> view = context();
  const std::shared_ptr<NavPort> nav = view->nav();
  QCoro::Task<std::optional<QVariant>> pushed = nav->pushForResult(routes::registration());
  const std::optional<QVariant> result = co_await std::move(pushed);
  // True means that the registration has already signed the member in through the controller, so
  // no sign-in is needed here.
  if (!result || *result != QVariant(true) || !self || !view->mounted()) co_return;
  leave();
}
