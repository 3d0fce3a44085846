/*
 * Drives the account page: its properties are computed on demand from the account provider, the
 * preference store and cached values, and its longer actions run as coroutine flows. reload()
 * fills the cached ChatGPT session and consents; start() runs it, and the flows that may change
 * those values run it again afterwards. A flow can outlast its screen, so it takes the services it
 * needs before it first suspends, and later tests the view or a guarded pointer before using the
 * screen or the view model again. The deleting_ flag keeps two wipes from overlapping.
 */
#include "features/account/presentation/account_page_view_model.h"

#include "core/router/routes.h"
#include "core/rx/async_value.h"
#include "data/database_providers.h"
#include "features/account/presentation/account_page_rules.h"
#include "features/account/presentation/legal_links.h"
#include "features/account/providers/account_controller.h"
#include "features/account/widgets/account_card_rules.h"
#include "features/account/widgets/account_snack.h"
#include "l10n/l10n.h"
#include "models/app_data_writes.h"
#include "platform/launcher/url_launcher.h"
#include "platform/platform_providers.h"
#include "services/account/account_api_exception.h"
#include "services/ai/ai_settings_store.h"
#include "services/consent/consent_store.h"

#include <QPointer>
#include <QUrl>

const QString AccountPageViewModel::kDeactivateDialog =
    QStringLiteral("features/account/presentation/DeactivateAccountDialog.qml");

namespace {

// The page's confirmations: a cancel button and a red confirm button.
ConfirmDialogRequest confirmation(QString title, QString body, QString confirmLabel) {
  ConfirmDialogRequest request;
  request.title = std::move(title);
  request.body = std::move(body);
  request.cancelLabel = l10n::tr().cancel();
  request.confirmLabel = std::move(confirmLabel);
  request.destructive = true;
  return request;
}

}  // namespace

AccountPageViewModel::AccountPageViewModel(QObject* parent) : ScreenViewModel(parent) { init(); }

AccountPageViewModel::AccountPageViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent) {
  init();
}

// Both constructors come through here. Only the member is followed through a provider; the ChatGPT
// session and the consents are announced by reload() through changed().
void AccountPageViewModel::init() { notifyOn(accountControllerProvider, &AccountPageViewModel::memberChanged); }

bool AccountPageViewModel::signedIn() const { return read(accountControllerProvider).user().has_value(); }

QString AccountPageViewModel::memberTitle() const {
  const std::optional<AccountUser> member = read(accountControllerProvider).user();
  // The title rule is asked only about an existing member; signed out, the title is empty.
  return member ? account_card::title(member) : QString();
}

QString AccountPageViewModel::memberEmail() const { return account_card::subtitle(read(accountControllerProvider).user()); }

QString AccountPageViewModel::chatGptSubtitle() const { return account_page::chatGptSubtitle(chatGptSession_); }
QString AccountPageViewModel::chatGptTrailing() const { return account_page::chatGptTrailing(chatGptSession_); }

QString AccountPageViewModel::consentSubtitle() const {
  return account_page::consentSubtitle(llmConsent_, cloudConsent_);
}

bool AccountPageViewModel::consentWithdrawable() const {
  return account_page::consentWithdrawable(llmConsent_, cloudConsent_);
}

QString AccountPageViewModel::privacyPolicyUrl() const {
  return legal_links::privacyPolicyUrl(*read(preferenceStoreProvider));
}

QString AccountPageViewModel::termsOfUseUrl() const { return legal_links::termsOfUseUrl(*read(preferenceStoreProvider)); }

void AccountPageViewModel::start() { runFlow(reload()); }
bool AccountPageViewModel::canGoBack() const { return context()->nav()->canPop(); }

void AccountPageViewModel::back() {
  const std::shared_ptr<NavPort> nav = context()->nav();
  // Tested here as well as in canGoBack(), so a call with nothing to pop does nothing.
  if (nav->canPop()) nav->pop();
}

void AccountPageViewModel::signIn() { context()->nav()->push(routes::login()); }
void AccountPageViewModel::logoutMember() { runFlow(logoutMemberFlow()); }
void AccountPageViewModel::deleteMember() { runFlow(deleteMemberFlow()); }
void AccountPageViewModel::chatGptTapped() { runFlow(chatGptFlow()); }

void AccountPageViewModel::revokeConsents() {
  // The tile has no action while neither consent is given.
  if (!consentWithdrawable()) return;
  runFlow(revokeConsentsFlow());
}

void AccountPageViewModel::open(const QString& url) { runFlow(openFlow(url)); }

void AccountPageViewModel::deleteAll() {
  // This stops a tap during a running wipe. Two taps made before the first confirmation both get
  // past it, so the flow tests the flag again after its dialog.
  if (deleting_) return;
  runFlow(deleteAllFlow());
}

QCoro::Task<void> AccountPageViewModel::reload() {
  // The view model may be destroyed while a read is pending, and the pointer then becomes null.
  // Both stores are therefore fetched up front, and no member is used between the awaits.
  QPointer<AccountPageViewModel> self(this);
  const std::shared_ptr<ViewContext> view = context();
  const auto aiSettings = read(aiSettingsStoreProvider);
  const auto consents = read(consentStoreProvider);
  const std::optional<ChatGptSession> session = co_await aiSettings->readChatGptSession();
  const bool llm = co_await consents->hasLlmConsent();
  const bool cloud = co_await consents->hasCloudSttConsent();
  if (!self || !view->mounted()) co_return;
  // The results wait in locals until all three reads are done, so the page never shows a new
  // session beside old consents.
  chatGptSession_ = session;
  llmConsent_ = llm;
  cloudConsent_ = cloud;
  emit changed();
}

QCoro::Task<void> AccountPageViewModel::logoutMemberFlow() {
  const std::shared_ptr<ViewContext> view = context();
  // Fetched before the dialog, so that the steps after it need nothing from this object.
  const auto controller = read(accountControllerProvider.notifier);
  const std::shared_ptr<DialogPort> dialogs = view->dialogPort();
  const ConfirmDialogRequest request =
      confirmation(l10n::tr().signOutMemberTitle(), l10n::tr().signOutMemberBody(), l10n::tr().signOut());
  const std::optional<bool> answer = co_await dialogs->confirm(request);
  // An empty answer also differs from true, so dismissing the dialog counts as cancelling. The
  // other confirmations on this page rely on the same comparison.
  if (answer != true) co_return;
  co_await controller->logout();
  // The logout itself does not depend on the screen; only the notice needs a mounted view.
  if (!view->mounted()) co_return;
  showAccountSnack(*view, l10n::tr().signedOut());
}

QCoro::Task<void> AccountPageViewModel::deleteMemberFlow() {
  const std::shared_ptr<ViewContext> view = context();
  const auto controller = read(accountControllerProvider.notifier);
  if (!view->mounted()) co_return;
  const std::shared_ptr<DialogPort> dialogs = view->dialogPort();
  NamedViewRequest request;
  request.name = kDeactivateDialog;
  // The dialog finishes with the password as typed when confirmed, false when cancelled, and nothing
  // when dismissed.
  const std::optional<QVariant> answer = co_await dialogs->dialog(request);
  // The type test must come before toString(): a cancelled dialog gives the bool false, which
  // would convert to the text "false" and be sent on as a password.
  if (!answer || answer->typeId() != QMetaType::QString || !view->mounted()) co_return;
  QString password = answer->toString();
  // An empty field can still be confirmed; it is answered here and does not reach deleteAccount().
  if (password.isEmpty()) {
    showAccountSnack(*view, l10n::tr().enterPassword(), true);
    co_return;
  }
  // A refusal is carried out of the catch block so that both outcomes pass the mounted test below
  // before showing a notice, as the screen may close during the request.
  std::optional<QString> refusal;
  try {
    QCoro::Task<void> deleting = controller->deleteAccount(password);
    co_await std::move(deleting);
  } catch (const AccountApiException& error) {
    refusal = error.message();
  }
  password.fill(QChar(u'\0'));
  if (!view->mounted()) co_return;
  if (refusal) {
    showAccountSnack(*view, *refusal, true);
  } else {
    showAccountSnack(*view, l10n::tr().accountDeactivated());
  }
}

QCoro::Task<void> AccountPageViewModel::chatGptFlow() {
  QPointer<AccountPageViewModel> self(this);
  const std::shared_ptr<ViewContext> view = context();
  // The choice follows the cached session, which the tile's trailing text is also built from, so
  // the action matches the label.
  if (!chatGptSession_) {
    // The ChatGPT sign-in happens on the AI settings page; what it stored is read when it closes.
    const std::shared_ptr<NavPort> nav = view->nav();
    QCoro::Task<std::optional<QVariant>> settings = nav->pushForResult(routes::aiSettings());
    // Awaited only to learn that the page has closed; its result value is dropped.
    co_await std::move(settings);
  } else {
    const auto aiSettings = read(aiSettingsStoreProvider);
    const std::shared_ptr<DialogPort> dialogs = view->dialogPort();
    const ConfirmDialogRequest request = confirmation(l10n::tr().signOutChatgptConfirm(),
                                                      l10n::tr().signOutChatgptBody2(), l10n::tr().signOut());
    const std::optional<bool> answer = co_await dialogs->confirm(request);
    if (answer != true) co_return;
    co_await aiSettings->clearChatGptSession();
  }
  // The session was cleared through the local store pointer, so only the reload needs the view
  // model to be alive still. A cancelled sign-out has already returned, as it changed nothing to
  // read again.
  if (!self) co_return;
  QCoro::Task<void> reloading = self->reload();
  co_await std::move(reloading);
}

QCoro::Task<void> AccountPageViewModel::revokeConsentsFlow() {
  QPointer<AccountPageViewModel> self(this);
  const std::shared_ptr<ViewContext> view = context();
  const auto consents = read(consentStoreProvider);
  const std::shared_ptr<DialogPort> dialogs = view->dialogPort();
  const ConfirmDialogRequest request =
      confirmation(l10n::tr().revokeConsentTitle(), l10n::tr().revokeConsentBody(), l10n::tr().revoke());
  const std::optional<bool> answer = co_await dialogs->confirm(request);
  if (answer != true) co_return;
  // A confirmed withdrawal is carried out even if the page has closed meanwhile; only the reload
  // below depends on the view model.
  co_await consents->revokeAiConsents();
  if (!self) co_return;
  QCoro::Task<void> reloading = self->reload();
  co_await std::move(reloading);
}

// The address is taken by value because the caller's reference may be gone once the launch
// suspends, and the failure notice needs the text afterwards.
QCoro::Task<void> AccountPageViewModel::openFlow(QString url) {
  const std::shared_ptr<ViewContext> view = context();
  const std::shared_ptr<UrlLauncher> launcher = read(urlLauncherProvider);
  const bool opened = co_await launcher->launch(QUrl(url));
  if (opened || !view->mounted()) co_return;
  view->snacks()->showText(l10n::tr().cannotOpenUrl(url));
}

QCoro::Task<void> AccountPageViewModel::deleteAllFlow() {
  QPointer<AccountPageViewModel> self(this);
  const std::shared_ptr<ViewContext> view = context();
  const std::shared_ptr<AppDataWrites> writes = read(appDataWritesProvider);
  const std::shared_ptr<DialogPort> dialogs = view->dialogPort();
  const ConfirmDialogRequest request = confirmation(l10n::tr().deleteAllDataTitle(), l10n::tr().deleteAllDataBody(),
                                                    l10n::tr().deletePermanently());
  const std::optional<bool> answer = co_await dialogs->confirm(request);
  // Unlike the withdrawal, the wipe does not start once the page is gone. The order matters:
  // deleting_ is a member, so it may be read only after self has been tested.
  if (answer != true || !self || !view->mounted() || deleting_) co_return;
  // No suspension lies between the test and this assignment, so when two flows on the same thread
  // are both confirmed, only the first goes on.
  deleting_ = true;
  emit changed();

  std::exception_ptr failure;
  try {
    // Every reader reloads also after a failure: the rows the wipe removed before it stopped are gone.
    QCoro::Task<void> wiping = writes->wipeAll();
    co_await std::move(wiping);
  } catch (...) {
    // Every exception type is caught, because one that escaped would leave deleting_ set and make
    // deleteAll() ignore further taps.
    failure = std::current_exception();
  }
  if (!view->mounted()) co_return;
  if (failure) {
    // The view and the view model are tested separately: the notice needs only the view, while
    // resetting the flag needs this object.
    if (self) {
      deleting_ = false;
      emit changed();
    }
    view->snacks()->showText(l10n::tr().deleteFailed(rx::errorText(failure)));
    co_return;
  }
  // On success deleting_ stays set, so no second wipe can start from this view model while the
  // page is being left.
  view->snacks()->showText(l10n::tr().allDataDeleted());
  view->nav()->go(routes::lectures());
}
