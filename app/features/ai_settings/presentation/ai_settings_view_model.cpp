/*
 * Connects the AI settings page to the settings notifier, the AI gateway, the dialogs and the
 * browser. The getters compute their values from the notifier's current settings on each call, so
 * no copy is kept here. The button methods hand a coroutine to runFlow. A flow first takes shared
 * pointers to what it needs, because the page and this object may be gone after a co_await; from
 * then on it reaches its own members through the QPointer `self` and shows snacks after asking
 * context->mounted(). Error texts are collected inside the catch block and shown after it, since a
 * handler cannot co_await.
 */
#include "features/ai_settings/presentation/ai_settings_view_model.h"

#include "core/text_trim.h"
#include "features/ai_settings/presentation/ai_settings_rules.h"
#include "features/ai_settings/providers/ai_settings_notifier.h"
#include "features/ai_settings/providers/device_code_polling.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "services/ai/ai_gateway.h"
#include "services/ai/chatgpt_auth_exception.h"
#include "services/ai/chatgpt_sign_in_cancelled.h"

#include <QPointer>
#include <QVariantMap>

#include <exception>

namespace {

// The text of the exception being handled, for a snack.
QString currentErrorText() { return rx::errorText(std::current_exception()); }

// Watches the device-code dialog: whenever it closes, by its cancel button or because the page went away,
// the loop is told to stop.
QCoro::Task<void> watchDeviceCodeDialog(std::shared_ptr<DialogPort> dialogs, NamedViewRequest request,
                                        std::shared_ptr<bool> closed) {
  // The flag is set after the try block so that both ways out reach it. If a failed dialog left it
  // false, the polling loop would go on with nothing on screen to cancel it.
  try {
    auto showing = dialogs->dialog(std::move(request));
    co_await std::move(showing);
  } catch (...) {
    // A dialog that could not be shown counts as closed.
  }
  *closed = true;
}

}  // namespace

AiSettingsViewModel::AiSettingsViewModel(QObject* parent) : ScreenViewModel(parent) {
  // The getters that read the settings have settingsChanged as their notify signal, so this one
  // connection refreshes them all; both constructors need it.
  notifyOn(aiSettingsProvider, &AiSettingsViewModel::settingsChanged);
}

AiSettingsViewModel::AiSettingsViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent) {
  notifyOn(aiSettingsProvider, &AiSettingsViewModel::settingsChanged);
}

AiSettingsViewModel::~AiSettingsViewModel() {
  // A browser sign-in still waiting for its redirect ends now and frees its port; it shows nothing.
  try {
    // Looking up the notifier or cancelling may throw, and an exception leaving a destructor would
    // end the program, so it is swallowed here.
    notifier()->cancelChatGptLogin();
  } catch (...) {
  }
  // Cleared directly instead of through the setters, so no change signal goes out while the object
  // is being destroyed.
  apiKeyText_.clear();
  customModelText_.clear();
  baseUrlText_.clear();
}

QString AiSettingsViewModel::deviceCodeDialogFile() {
  return QStringLiteral("features/ai_settings/widgets/DeviceCodeDialog.qml");
}

// Returned as a shared pointer so that a flow can hold the notifier across a co_await, even after
// the page has closed.
std::shared_ptr<AiSettingsNotifier> AiSettingsViewModel::notifier() const { return read(aiSettingsProvider.notifier); }

// May be null, for which the getters have a neutral answer ("", false or an empty list). The
// object behind the pointer belongs to the notifier, so use it before the next co_await or copy
// it, as testConnectionFlow does.
const AiSettings* AiSettingsViewModel::settings() const { return notifier()->current(); }

bool AiSettingsViewModel::loading() const { return read(aiSettingsProvider).isLoading(); }

QString AiSettingsViewModel::error() const {
  const rx::AsyncValue<AiSettings> value = read(aiSettingsProvider);
  // A value wins over an error: as long as there are settings to show, the error text stays empty.
  return value.hasValue() ? QString() : value.errorMessage();
}

QVariantList AiSettingsViewModel::vendors() const {
  // The rows do not depend on loaded settings: with a null `current` every vendor is still listed,
  // with none selected.
  const AiSettings* current = settings();
  QVariantList rows;
  for (const AiVendor vendor : kAllAiVendors) {
    rows.append(QVariantMap{{QStringLiteral("name"), aiVendorName(vendor)},
                            {QStringLiteral("label"), aiVendorLabel(vendor)},
                            {QStringLiteral("selected"), current != nullptr && current->vendor() == vendor}});
  }
  return rows;
}

QVariantList AiSettingsViewModel::models() const {
  const AiSettings* current = settings();
  QVariantList rows;
  if (current == nullptr) return rows;
  // With a custom model no row matches, so none is selected and usingCustomModel() supplies the
  // line that names it.
  for (const QString& model : aiVendorSuggestedModels(current->vendor())) {
    rows.append(QVariantMap{{QStringLiteral("name"), model}, {QStringLiteral("selected"), model == current->model()}});
  }
  return rows;
}

bool AiSettingsViewModel::hasPresets() const {
  const AiSettings* current = settings();
  // False both before the settings are there and for a vendor whose list of suggested models is
  // empty.
  return current != nullptr && !aiVendorSuggestedModels(current->vendor()).isEmpty();
}

QString AiSettingsViewModel::modelHint() const {
  const AiSettings* current = settings();
  return current != nullptr ? ai_settings_rules::modelHint(current->vendor(), current->model()) : QString();
}

QString AiSettingsViewModel::usingCustomModel() const {
  const AiSettings* current = settings();
  return current != nullptr ? ai_settings_rules::usingCustomModelLine(current->vendor(), current->model()) : QString();
}

bool AiSettingsViewModel::compatible() const {
  const AiSettings* current = settings();
  return current != nullptr && current->vendor() == AiVendor::openaiCompatible;
}

bool AiSettingsViewModel::chatgpt() const {
  const AiSettings* current = settings();
  return current != nullptr && current->vendor() == AiVendor::chatgptSubscription;
}

bool AiSettingsViewModel::baseUrlOk() const {
  const AiSettings* current = settings();
  // Tells that an address is stored; its form is not examined again here.
  return current != nullptr && ai_settings_rules::baseUrlStatus(*current).ok;
}

QString AiSettingsViewModel::baseUrlStatus() const {
  const AiSettings* current = settings();
  return current != nullptr ? ai_settings_rules::baseUrlStatus(*current).text : QString();
}

QString AiSettingsViewModel::keyHeading() const {
  const AiSettings* current = settings();
  return current != nullptr ? ai_settings_rules::keyHeading(current->vendor()) : QString();
}

bool AiSettingsViewModel::hasApiKey() const {
  const AiSettings* current = settings();
  return current != nullptr && current->hasApiKey();
}

QString AiSettingsViewModel::keyStatus() const {
  const AiSettings* current = settings();
  return current != nullptr ? ai_settings_rules::keyStatus(*current).text : QString();
}

bool AiSettingsViewModel::chatgptSignedIn() const {
  const AiSettings* current = settings();
  return current != nullptr && current->chatgptSessionUsable();
}

QString AiSettingsViewModel::chatgptStatus() const {
  const AiSettings* current = settings();
  return current != nullptr ? ai_settings_rules::chatgptStatus(*current).text : QString();
}

QString AiSettingsViewModel::closingNote() const {
  // Without settings chatgpt() is false, so the API key note is shown until they arrive.
  return chatgpt() ? l10n::tr().chatgptLoginNote() : l10n::tr().apiKeyNote();
}

void AiSettingsViewModel::setApiKeyText(const QString& text) {
  // Unchanged text ends here without a signal, so a field bound in both directions does not set
  // off another round of updates. The other setters below do the same.
  if (text == apiKeyText_) return;
  apiKeyText_ = text;
  emit apiKeyTextChanged();
}

void AiSettingsViewModel::setCustomModelText(const QString& text) {
  if (text == customModelText_) return;
  customModelText_ = text;
  emit customModelTextChanged();
}

void AiSettingsViewModel::setBaseUrlText(const QString& text) {
  if (text == baseUrlText_) return;
  baseUrlText_ = text;
  emit baseUrlTextChanged();
}

void AiSettingsViewModel::setTesting(bool testing) {
  if (testing == testing_) return;
  testing_ = testing;
  emit testingChanged();
}

void AiSettingsViewModel::setSigningIn(bool signingIn) {
  if (signingIn == signingIn_) return;
  signingIn_ = signingIn;
  emit signingInChanged();
}

void AiSettingsViewModel::selectVendor(const QString& name) {
  const std::optional<AiVendor> vendor = aiVendorFromName(name);
  // A name that matches no vendor is ignored without a message.
  if (!vendor) return;
  const std::shared_ptr<AiSettingsNotifier> settingsNotifier = notifier();
  runFlow(settingsNotifier->setVendor(*vendor));
}

void AiSettingsViewModel::selectModel(const QString& model) {
  const std::shared_ptr<AiSettingsNotifier> settingsNotifier = notifier();
  runFlow(settingsNotifier->setModel(model));
}

void AiSettingsViewModel::applyCustomModel() {
  const QString model = trimText(customModelText_);
  if (model.isEmpty()) return;
  const std::shared_ptr<AiSettingsNotifier> settingsNotifier = notifier();
  runFlow(settingsNotifier->setModel(model));
  // The field is emptied as soon as the flow has been handed over, without waiting for the
  // outcome; saveUrlFlow, in contrast, keeps its text until the store has accepted it.
  setCustomModelText(QString());
}

void AiSettingsViewModel::saveUrl() { runFlow(saveUrlFlow()); }

QCoro::Task<void> AiSettingsViewModel::saveUrlFlow() {
  const std::shared_ptr<ViewContext> context = this->context();
  const std::shared_ptr<AiSettingsNotifier> settingsNotifier = notifier();
  const QString url = trimText(baseUrlText_);
  // A refused address leaves the typed text in the field for correction and never reaches the
  // notifier.
  if (!ai_settings_rules::isValidBaseUrl(url)) {
    context->snacks()->showText(l10n::tr().enterValidUrl());
    co_return;
  }
  const QPointer<AiSettingsViewModel> self(this);
  // "Saved" and an empty field only once the store took it (it refuses an address with a user name or
  // password; that failure is shown as the flow's snack).
  auto saving = settingsNotifier->setBaseUrl(url);
  co_await std::move(saving);
  // The two checks are separate because they guard different things: `self` the member that is
  // written, mounted() the page that shows the snack.
  if (self) self->setBaseUrlText(QString());
  if (context->mounted()) context->snacks()->showText(l10n::tr().apiUrlSaved());
}

void AiSettingsViewModel::toggleKeyObscured() {
  keyObscured_ = !keyObscured_;
  emit keyObscuredChanged();
}

void AiSettingsViewModel::saveKey() { runFlow(saveKeyFlow()); }
void AiSettingsViewModel::clearKey() { runFlow(clearKeyFlow()); }
void AiSettingsViewModel::testConnection() { runFlow(testConnectionFlow()); }
void AiSettingsViewModel::signInInBrowser() { runFlow(browserSignInFlow()); }
void AiSettingsViewModel::signInWithDeviceCode() { runFlow(deviceCodeSignInFlow()); }
void AiSettingsViewModel::signOut() { runFlow(signOutFlow()); }
void AiSettingsViewModel::back() { context()->nav()->pop(); }

ChatGptOAuthClient::OpenUrl AiSettingsViewModel::browserOpener() const {
  const std::shared_ptr<UrlLauncher> launcher = read(urlLauncherProvider);
  // The launcher is captured instead of `this`, so the opener keeps working after the view model
  // is gone. Captures live in the lambda object and not in the coroutine, so nothing captured is
  // used after the co_await; `url` is a by-value parameter and stays valid there.
  return [launcher](QUrl url) -> QCoro::Task<void> {
    auto launching = launcher->launch(url);
    // A launch that reports false becomes an exception, so the sign-in flows handle it in the same
    // catch block as any other failure.
    if (!co_await std::move(launching)) throw ChatGptAuthException(l10n::tr().cannotOpenBrowser(url.toString()));
  };
}

QCoro::Task<void> AiSettingsViewModel::saveKeyFlow() {
  const std::shared_ptr<ViewContext> context = this->context();
  const std::shared_ptr<AiSettingsNotifier> settingsNotifier = notifier();
  const QPointer<AiSettingsViewModel> self(this);
  const AiSettings* current = settings();
  // Whether a key is stored only changes the wording of the refusal: an empty field asks for a new
  // key if there is one, and for a first key otherwise.
  const ai_settings_rules::SaveKeyDecision decision =
      ai_settings_rules::saveKeyDecision(apiKeyText_, current != nullptr && current->hasApiKey());
  if (const auto* refused = std::get_if<ai_settings_rules::SaveKeyRefused>(&decision)) {
    context->snacks()->showText(refused->snack);
    co_return;
  }
  // The label of the vendor the key section was built for.
  const QString label = current != nullptr ? aiVendorLabel(current->vendor()) : QString();
  // An empty string means success in this and the following flows; the catch block fills it.
  QString failure;
  try {
    auto saving = settingsNotifier->setApiKey(std::get<ai_settings_rules::SaveKey>(decision).key);
    co_await std::move(saving);
  } catch (...) {
    failure = currentErrorText();
  }
  if (!failure.isEmpty()) {
    if (context->mounted()) context->snacks()->showText(l10n::tr().apiKeySaveFailed(failure));
    // The typed key stays in the field after a failure, so the save can be tried again without
    // typing it anew.
    co_return;
  }
  if (self) self->setApiKeyText(QString());
  if (!context->mounted()) co_return;
  // The settings are read again because the save may end without an exception and still leave no
  // stored key; that case gets its own message instead of "saved".
  const AiSettings* after = settingsNotifier->current();
  context->snacks()->showText(after == nullptr || !after->hasApiKey() ? l10n::tr().apiKeySaveAbnormal()
                                                                     : l10n::tr().apiKeySaved(label));
}

QCoro::Task<void> AiSettingsViewModel::clearKeyFlow() {
  const std::shared_ptr<ViewContext> context = this->context();
  const std::shared_ptr<AiSettingsNotifier> settingsNotifier = notifier();
  const std::shared_ptr<DialogPort> dialogs = context->dialogPort();
  const QPointer<AiSettingsViewModel> self(this);
  ConfirmDialogRequest request{.title = l10n::tr().clearApiKeyConfirm(),
                               .body = l10n::tr().clearApiKeyBody(),
                               .cancelLabel = l10n::tr().cancel(),
                               .confirmLabel = l10n::tr().clear()};
  auto asking = dialogs->confirm(std::move(request));
  const std::optional<bool> answer = co_await std::move(asking);
  // An empty answer and false both differ from true, so only an explicit confirmation goes on. If
  // the page closed in the meantime, nothing is cleared.
  if (answer != true || !context->mounted()) co_return;
  QString failure;
  try {
    auto clearing = settingsNotifier->clearApiKey();
    co_await std::move(clearing);
  } catch (...) {
    failure = currentErrorText();
  }
  if (!failure.isEmpty()) {
    if (context->mounted()) context->snacks()->showText(l10n::tr().clearFailed(failure));
    co_return;
  }
  // Text typed into the field but not yet saved goes too, so the section is empty after clearing.
  if (self) self->setApiKeyText(QString());
  if (context->mounted()) context->snacks()->showText(l10n::tr().apiKeyCleared());
}

QCoro::Task<void> AiSettingsViewModel::testConnectionFlow() {
  if (testing_) co_return;
  const AiSettings* current = settings();
  if (current == nullptr) co_return;
  // Copied because the notifier's settings may change during the waits below. The plan and the
  // final message then speak of the same vendor and model.
  const AiSettings snapshot = *current;
  const std::shared_ptr<ViewContext> context = this->context();
  const std::shared_ptr<AiSettingsNotifier> settingsNotifier = notifier();
  const std::shared_ptr<AiGateway> gateway = read(aiGatewayProvider);
  const QPointer<AiSettingsViewModel> self(this);
  // The typed texts are taken before the first co_await too, so typing while the stored key is
  // being read does not alter this test.
  const QString typedKey = apiKeyText_;
  const QString typedBaseUrl = baseUrlText_;

  // The stored key is read only when it may be used: nothing is typed and the test goes where it was saved.
  std::optional<QString> storedKey;
  // These conditions mirror the ones in connectionTestPlan, which would ignore the key in the
  // other cases; keep the two in step. For example, with a compatible server stored at one address
  // and another address typed, the read is skipped and the plan gets an empty optional.
  if (snapshot.vendor() != AiVendor::chatgptSubscription && trimText(typedKey).isEmpty() &&
      ai_settings_rules::mayUseStoredKey(snapshot, typedBaseUrl)) {
    auto reading = settingsNotifier->readApiKey();
    storedKey = co_await std::move(reading);
    // The code below calls setTesting on this object, so the flow must end here if the object is
    // gone.
    if (!self) co_return;
  }
  const ai_settings_rules::ConnectionTestPlan plan =
      ai_settings_rules::connectionTestPlan(snapshot, typedKey, typedBaseUrl, storedKey);
  if (const auto* refused = std::get_if<ai_settings_rules::TestRefused>(&plan)) {
    context->snacks()->showText(refused->snack);
    co_return;
  }
  // Set after the refusals, so a test that is stopped by a snack never shows as running. From here
  // on failures are caught, and the flow reaches the line that resets the flag.
  setTesting(true);
  QString failure;
  try {
    if (const auto* with = std::get_if<ai_settings_rules::TestWith>(&plan)) {
      AiCompleteOptions options{.baseUrl = with->baseUrl};
      auto asking = gateway->completeWith(with->apiKey, with->model, ai_settings_rules::testPrompt(), with->vendor,
                                          std::move(options));
      // The reply itself is not looked at: an answer without an exception counts as a working
      // connection.
      co_await std::move(asking);
    } else {
      // A refusal has already returned, so this branch is TestWithStoredSettings, where the
      // gateway gets nothing but the prompt.
      auto asking = gateway->complete(ai_settings_rules::testPrompt());
      co_await std::move(asking);
    }
  } catch (...) {
    failure = currentErrorText();
  }
  if (context->mounted()) {
    context->snacks()->showText(failure.isEmpty()
                                    ? l10n::tr().connectionOk(aiVendorLabel(snapshot.vendor()), snapshot.model())
                                    : l10n::tr().connectionFailed(failure));
  }
  if (self) self->setTesting(false);
}

QCoro::Task<void> AiSettingsViewModel::browserSignInFlow() {
  if (signingIn_) co_return;
  const std::shared_ptr<ViewContext> context = this->context();
  const std::shared_ptr<AiSettingsNotifier> settingsNotifier = notifier();
  const QPointer<AiSettingsViewModel> self(this);
  // Made before the flag is set: if looking up the launcher throws, signingIn_ is still false and
  // the buttons are not left blocked.
  ChatGptOAuthClient::OpenUrl opener = browserOpener();
  setSigningIn(true);
  QString snack;
  // The handler for ChatGptSignInCancelled has to come before the general one, or closing the page
  // would count as a failed sign-in. It leaves `snack` empty, which suppresses the message below.
  try {
    auto signingIn = settingsNotifier->loginChatGpt(std::move(opener));
    co_await std::move(signingIn);
    snack = l10n::tr().chatgptSignedIn();
  } catch (const ChatGptSignInCancelled&) {
    // The page was closed: nothing to tell.
  } catch (...) {
    snack = l10n::tr().signInFailed(currentErrorText());
  }
  if (context->mounted() && !snack.isEmpty()) context->snacks()->showText(snack);
  if (self) self->setSigningIn(false);
}

QCoro::Task<void> AiSettingsViewModel::deviceCodeSignInFlow() {
  // Two flags cover the two phases: deviceCodeStarting_ while the code is fetched and the browser
  // opened, signingIn_ from the moment the dialog is due.
  if (signingIn_ || deviceCodeStarting_) co_return;
  const std::shared_ptr<ViewContext> context = this->context();
  const std::shared_ptr<AiSettingsNotifier> settingsNotifier = notifier();
  const std::shared_ptr<rx::StateController<bool>> polling = read(deviceCodePollingProvider.notifier);
  const QPointer<AiSettingsViewModel> self(this);
  const ChatGptOAuthClient::OpenUrl opener = browserOpener();
  // The polling loop below runs on the clock and sleeper from the notifier's sign-in options, so a
  // test that replaces them there controls the loop's waiting as well.
  const AiSignInOptions timing = settingsNotifier->signInOptions();

  // Getting the code and opening the verification page; a second tap meanwhile starts nothing.
  deviceCodeStarting_ = true;
  std::optional<ChatGptDeviceCode> code;
  QString failure;
  try {
    auto starting = settingsNotifier->startChatGptDeviceLogin();
    code = co_await std::move(starting);
    // If the page was closed while the code was on its way, no browser window is opened for it.
    if (context->mounted()) {
      auto opening = opener(code->verificationUrl);
      co_await std::move(opening);
    }
  } catch (...) {
    failure = currentErrorText();
  }
  // Reset before any return, on success and on failure, so that a failed request can be repeated.
  if (self) self->deviceCodeStarting_ = false;
  if (!context->mounted() || !self) co_return;
  if (!failure.isEmpty()) {
    context->snacks()->showText(l10n::tr().deviceCodeRequestFailed(failure));
    co_return;
  }

  setSigningIn(true);
  // Raised before the dialog is requested and lowered after the loop: this flag is how the dialog
  // learns that polling is over and that it should close.
  polling->set(true);
  // Shared by the watcher, which sets it, and the loop, which reads it. Either may finish last, so
  // neither can hold it as a plain local variable of the other.
  auto closed = std::make_shared<bool>(false);
  NamedViewRequest request{.name = deviceCodeDialogFile(),
                           .arguments = {{QStringLiteral("userCode"), code->userCode},
                                         {QStringLiteral("verificationUrl"), code->verificationUrl.toString()}},
                           .dismissible = false};
  // Not awaited, because the loop has to poll while the dialog is open. A QCoro task starts at
  // once and runs on without its Task object; the watcher takes its parameters by value, so they
  // live in its own frame.
  watchDeviceCodeDialog(context->dialogPort(), std::move(request), closed);  // ends when the dialog closes

  DeviceCodeLoop loop;
  const ChatGptDeviceCode polled = *code;
  // The callbacks capture copies and shared pointers, never `this`, because the loop may still be
  // running when the view model is destroyed.
  loop.poll = [settingsNotifier, polled] { return settingsNotifier->pollChatGptDeviceLogin(polled); };
  loop.cancelled = [closed] { return *closed; };
  loop.mounted = [context] { return context->mounted(); };
  // The pace of polling comes with the device code and is not chosen here.
  loop.intervalSeconds = code->intervalSeconds;
  loop.clock = timing.clock;
  loop.sleeper = timing.sleeper;
  // Stays empty when the loop throws. The failure is therefore tested first below, and an end
  // other than signedIn or timedOut, such as a cancelled dialog, shows no snack.
  std::optional<DeviceCodeLoopEnd> end;
  try {
    auto running = runDeviceCodeLoop(std::move(loop));
    end = co_await std::move(running);
  } catch (...) {
    failure = currentErrorText();
  }
  // The loop is over: the dialog, when still open, closes itself.
  polling->set(false);
  if (!context->mounted()) co_return;
  if (!failure.isEmpty()) {
    context->snacks()->showText(l10n::tr().deviceCodeLoginFailed(failure));
  } else if (end == DeviceCodeLoopEnd::signedIn) {
    context->snacks()->showText(l10n::tr().chatgptSignedIn());
  } else if (end == DeviceCodeLoopEnd::timedOut) {
    context->snacks()->showText(l10n::tr().deviceCodeTimeout());
  }
  if (self) self->setSigningIn(false);
}

QCoro::Task<void> AiSettingsViewModel::signOutFlow() {
  const std::shared_ptr<ViewContext> context = this->context();
  const std::shared_ptr<AiSettingsNotifier> settingsNotifier = notifier();
  const std::shared_ptr<DialogPort> dialogs = context->dialogPort();
  ConfirmDialogRequest request{.title = l10n::tr().signOutChatgptConfirm(),
                               .body = l10n::tr().signOutChatgptBody(),
                               .cancelLabel = l10n::tr().cancel(),
                               .confirmLabel = l10n::tr().signOut()};
  auto asking = dialogs->confirm(std::move(request));
  const std::optional<bool> answer = co_await std::move(asking);
  // As in clearKeyFlow, a dismissed dialog or a closed page means that nothing happens.
  if (answer != true || !context->mounted()) co_return;
  // There is no catch here: a failed sign-out leaves the flow as an exception for runFlow, and the
  // "signed out" snack is skipped. No member is touched after the waits, so no QPointer is needed.
  auto signingOut = settingsNotifier->logoutChatGpt();
  co_await std::move(signingOut);
  if (context->mounted()) context->snacks()->showText(l10n::tr().signedOutChatgpt());
}
