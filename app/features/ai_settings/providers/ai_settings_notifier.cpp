/*
 * Holds the AI settings as an async value and passes the screen's writes to the store. A write
 * saves first and then calls reload(), which replaces the state only when no later reload has
 * begun. Vendor and model share choiceWritten_, which bridges the time between a choice and the
 * load that shows it. The ChatGPT sign-ins build a client for each operation and store the session
 * it yields in the same save-then-reload way. Coroutines that suspend on the store or a client
 * hold a shared pointer to the notifier, so it has to be owned by a std::shared_ptr.
 */
#include "features/ai_settings/providers/ai_settings_notifier.h"

#include "features/ai_settings/providers/ai_settings_state_error.h"
#include "core/text_trim.h"
#include "l10n/l10n.h"
#include "services/ai/chatgpt_oauth_settings.h"
#include "services/net/http_client.h"

#include <QNetworkAccessManager>

#include <exception>

AiSettingsNotifier::AiSettingsNotifier(std::shared_ptr<AiSettingsStore> store,
                                       std::shared_ptr<PreferenceStore> preferences, AiSignInOptions options)
    : StateNotifier(rx::AsyncValue<AiSettings>::loading()),
      store_(std::move(store)),
      preferences_(std::move(preferences)),
      options_(std::move(options)) {
  // The option defaults are already set, so this catches a caller that passed a null clock or
  // sleeper explicitly.
  if (!options_.clock) options_.clock = Clock::system();
  if (!options_.sleeper) options_.sleeper = Sleeper::real();
}

QCoro::Task<void> AiSettingsNotifier::load() {
  const auto self = shared_from_this();
  try {
    // The call sits inside the try together with the await, so a failure to start the load and a
    // failure during it both become the error state.
    auto loading = store_->load();
    AiSettings loaded = co_await std::move(loading);
    setState(rx::AsyncValue<AiSettings>::data(std::move(loaded)));
  } catch (...) {
    setState(rx::AsyncValue<AiSettings>::error(std::current_exception()));
  }
}

QCoro::Task<void> AiSettingsNotifier::reload() {
  const auto self = shared_from_this();
  // Overlapping writes each reload. With two of them the first takes 1 and the second 2; when load
  // 1 ends it finds loadsStarted_ at 2 and returns, even if it ends last, so its older result
  // cannot replace the newer one.
  const int load = ++loadsStarted_;
  auto loading = store_->load();
  // A failure here leaves the coroutine before setState, so the state stays as it was and the
  // awaiting write passes the exception to its caller.
  AiSettings loaded = co_await std::move(loading);
  if (load != loadsStarted_) co_return;
  // The latest load started after the latest write: the state shows what was chosen.
  choiceWritten_.reset();
  setState(rx::AsyncValue<AiSettings>::data(std::move(loaded)));
}

QCoro::Task<void> AiSettingsNotifier::setVendor(AiVendor vendor) {
  const auto self = shared_from_this();
  const AiSettings* settings = current();
  if (settings == nullptr) co_return;
  // Compares with the last choice rather than the loaded settings, which may still show the vendor
  // from before an unfinished write.
  const Choice before = chosen(*settings);
  const QString model = vendor == before.vendor ? before.model : aiVendorDefaultModel(vendor);
  // Recorded before the save suspends, so that a setModel() arriving meanwhile pairs its model
  // with this vendor. If the state still shows vendor A while B is being saved, chosen() already
  // answers B.
  choiceWritten_ = Choice{vendor, model};
  auto saving = store_->saveVendorModel(vendor, model);
  co_await std::move(saving);
  auto reloading = reload();
  co_await std::move(reloading);
}

QCoro::Task<void> AiSettingsNotifier::setModel(QString model) {
  const auto self = shared_from_this();
  const AiSettings* settings = current();
  if (settings == nullptr || model.isEmpty()) co_return;
  // The store takes vendor and model together, so the vendor has to come from the last choice; the
  // loaded one could undo a vendor change that is still being saved.
  const AiVendor vendor = chosen(*settings).vendor;
  choiceWritten_ = Choice{vendor, model};
  auto saving = store_->saveVendorModel(vendor, model);
  co_await std::move(saving);
  auto reloading = reload();
  co_await std::move(reloading);
}

QCoro::Task<void> AiSettingsNotifier::setApiKey(QString apiKey) {
  const auto self = shared_from_this();
  const AiSettings* settings = current();
  // Thrown inside a coroutine, so the exception is kept in the task and reaches the caller when it
  // awaits.
  if (settings == nullptr) throw AiSettingsStateError(l10n::tr().settingsNotLoaded());
  // The vendor is read before the first suspension. The settings pointer leads into the state,
  // which a reload may replace while this waits, so it must not be used after an await.
  auto saving = store_->saveApiKey(settings->vendor(), std::move(apiKey));
  co_await std::move(saving);
  auto reloading = reload();
  co_await std::move(reloading);
}

QCoro::Task<void> AiSettingsNotifier::clearApiKey() {
  // An empty key means deletion, and missing settings fail just as in setApiKey(). That coroutine
  // keeps the notifier alive itself, and no member is touched here after the await.
  auto clearing = setApiKey(QString());
  co_await std::move(clearing);
}

QCoro::Task<std::optional<QString>> AiSettingsNotifier::readApiKey() {
  const auto self = shared_from_this();
  const AiSettings* settings = current();
  if (settings == nullptr) co_return std::nullopt;
  auto reading = store_->readApiKey(settings->vendor());
  co_return co_await std::move(reading);
}

QCoro::Task<void> AiSettingsNotifier::setBaseUrl(QString url) {
  const auto self = shared_from_this();
  if (current() == nullptr) co_return;
  // Trimming happens before the store sees the URL, so input of blanks alone arrives as an empty
  // string.
  auto saving = store_->saveBaseUrl(trimText(url));
  co_await std::move(saving);
  auto reloading = reload();
  co_await std::move(reloading);
}

std::unique_ptr<ChatGptOAuthClient> AiSettingsNotifier::makeClient() const {
  ChatGptOAuthOptions options;
  // The preferences are read anew for each client, so a changed OAuth setting applies from the
  // next sign-in step on.
  options.settings = ChatGptOAuthSettings::load(*preferences_);
  options.clock = options_.clock;
  return std::make_unique<ChatGptOAuthClient>(std::shared_ptr<QNetworkAccessManager>(createHttpClient()),
                                              options_.port, std::move(options));
}

namespace {

// Forgets the browser sign-in in progress on every way out of it, unless a later one replaced it.
struct ForgetSignIn {
  // A reference to the notifier's own member, so the guard must be destroyed before the notifier
  // can be.
  std::shared_ptr<ChatGptOAuthClient>& slot;
  std::shared_ptr<ChatGptOAuthClient> client;
  ~ForgetSignIn() {
    // If sign-in A was replaced by B, the slot holds B when A ends. A then leaves it alone, and
    // cancelChatGptLogin() still reaches B.
    if (slot == client) slot.reset();
  }
};

}  // namespace

QCoro::Task<void> AiSettingsNotifier::loginChatGpt(ChatGptOAuthClient::OpenUrl openUrl) {
  const auto self = shared_from_this();
  const std::shared_ptr<ChatGptOAuthClient> client = makeClient();
  browserSignIn_ = client;
  // Declared after self, so it is destroyed first and its reference into the notifier is still
  // valid. It lives to the end of the coroutine, which keeps the client in the slot through the
  // save and the reload as well.
  const ForgetSignIn forget{browserSignIn_, client};
  auto signingIn = client->loginBrowser(std::move(openUrl));
  ChatGptSession session = co_await std::move(signingIn);
  auto saving = store_->saveChatGptSession(std::move(session));
  co_await std::move(saving);
  auto reloading = reload();
  co_await std::move(reloading);
}

void AiSettingsNotifier::cancelChatGptLogin() {
  // The local copy keeps the client alive during the call, because ending the sign-in can let
  // loginChatGpt() finish and empty the slot.
  if (const std::shared_ptr<ChatGptOAuthClient> client = browserSignIn_) client->cancelLogin();
}

QCoro::Task<ChatGptDeviceCode> AiSettingsNotifier::startChatGptDeviceLogin() {
  const auto self = shared_from_this();
  const std::shared_ptr<ChatGptOAuthClient> client = makeClient();
  auto starting = client->startDeviceCode();
  co_return co_await std::move(starting);
}

QCoro::Task<bool> AiSettingsNotifier::pollChatGptDeviceLogin(ChatGptDeviceCode code) {
  const auto self = shared_from_this();
  // No client is carried over from startChatGptDeviceLogin(); the code passed in is what links the
  // poll to the sign-in that was started.
  const std::shared_ptr<ChatGptOAuthClient> client = makeClient();
  auto polling = client->pollDeviceCodeOnce(std::move(code));
  std::optional<ChatGptSession> session = co_await std::move(polling);
  // No session means the sign-in is not confirmed yet, so nothing is written and the state is not
  // reloaded.
  if (!session) co_return false;
  auto saving = store_->saveChatGptSession(std::move(*session));
  co_await std::move(saving);
  auto reloading = reload();
  co_await std::move(reloading);
  co_return true;
}

QCoro::Task<void> AiSettingsNotifier::logoutChatGpt() {
  const auto self = shared_from_this();
  auto clearing = store_->clearChatGptSession();
  co_await std::move(clearing);
  auto reloading = reload();
  co_await std::move(reloading);
}

const rx::StateNotifierProvider<AiSettingsNotifier> aiSettingsProvider(
    "aiSettingsProvider", [](rx::Ref& ref) {
      // load() calls shared_from_this(), so the shared pointer must exist before the load starts;
      // the constructor could not start it.
      auto notifier = std::make_shared<AiSettingsNotifier>(ref.watch(aiSettingsStoreProvider),
                                                           ref.watch(preferenceStoreProvider));
      // load() turns its failures into the error state, so dropping the task loses no exception.
      notifier->load();  // not awaited: the state is loading until the settings arrive
      return notifier;
    });
