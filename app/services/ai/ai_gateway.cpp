#include "services/ai/ai_gateway.h"

#include "core/header_value.h"
#include "core/log_categories.h"
#include "core/text_trim.h"
#include "l10n/l10n.h"
#include "services/ai/ai_chat_exception.h"
#include "services/ai/ai_key_missing_exception.h"
#include "services/ai/anthropic_chat_provider.h"
#include "services/ai/chatgpt_auth_exception.h"
#include "services/ai/chatgpt_oauth_client.h"
#include "services/ai/gemini_chat_provider.h"
#include "services/ai/openai_chat_provider.h"
#include "services/net/http_client.h"

#include <QCoroFuture>
#include <QDebug>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QPromise>

#include <exception>
#include <map>

namespace {

constexpr int kAttempts = 3;
constexpr std::chrono::milliseconds kFirstPause{400};  // doubled after each further failed attempt

std::shared_ptr<QNetworkAccessManager> newHttpClient() {
  return std::shared_ptr<QNetworkAccessManager>(createHttpClient());
}

// The backend or the image service refused the access token: the session needs a refresh.
bool isUnauthorized(const AiChatException& error) { return error.httpStatus() == 401; }

// One refresh of the session that runs now; calls that need a refresh meanwhile wait for its outcome.
struct RefreshFlight {
  RefreshFlight() {
    done.start();
    finished = done.future();
  }
  QPromise<void> done;
  QFuture<void> finished;
  std::optional<ChatGptSession> session;
  std::exception_ptr failure;
};

}  // namespace

struct AiGateway::State {
  State(std::shared_ptr<AiSettingsStore> settings, const AiGatewayOptions& options)
      : store(std::move(settings)),
        clock(options.clock ? options.clock : Clock::system()),
        sleeper(options.sleeper ? options.sleeper : Sleeper::real()),
        image(newHttpClient(), options.hosts.chatGpt, options.image),
        signIn(newHttpClient(), ChatGptOAuthClient::kLoopbackPort,
               ChatGptOAuthOptions{options.signIn, clock, options.signInRequestTimeout}) {
    providers[AiVendor::openai] =
        std::make_unique<OpenAiChatProvider>(newHttpClient(), options.hosts.openAi, options.vendorChat);
    providers[AiVendor::chatgptSubscription] =
        std::make_unique<ChatGptSubscriptionProvider>(newHttpClient(), options.hosts.chatGpt, options.subscription);
    providers[AiVendor::gemini] =
        std::make_unique<GeminiChatProvider>(newHttpClient(), options.hosts.gemini, options.vendorChat);
    providers[AiVendor::anthropic] =
        std::make_unique<AnthropicChatProvider>(newHttpClient(), options.hosts.anthropic, options.vendorChat);
    providers[AiVendor::openaiCompatible] =
        std::make_unique<OpenAiChatProvider>(newHttpClient(), options.hosts.openAi, options.vendorChat);
  }

  std::shared_ptr<AiSettingsStore> store;
  std::shared_ptr<const Clock> clock;
  std::shared_ptr<Sleeper> sleeper;
  ChatGptImageClient image;
  ChatGptOAuthClient signIn;  // used here only to refresh sessions
  std::map<AiVendor, std::unique_ptr<AiChatProvider>> providers;
  std::shared_ptr<RefreshFlight> refreshing;  // the refresh in progress, if any
};

namespace {

using State = AiGateway::State;

// The first check the settings fail, in this order: the ChatGPT plan without a usable sign-in, the
// OpenAI-compatible server without a base URL, a blank model.
void ensureConfigured(const AiSettings& settings) {
  if (settings.vendor() == AiVendor::chatgptSubscription && !settings.chatgptSessionUsable()) {
    throw AiKeyMissingException(l10n::tr().chatgptNotSignedInGoSettings());
  }
  if (settings.vendor() == AiVendor::openaiCompatible && !settings.hasBaseUrl()) {
    throw AiKeyMissingException(l10n::tr().apiUrlMissing());
  }
  if (trimText(settings.model()).isEmpty()) throw AiKeyMissingException(l10n::tr().modelMissing());
}

QCoro::Task<QString> completeWithIn(std::shared_ptr<State> state, QString apiKey, QString model, QString prompt,
                                    AiVendor vendor, AiCompleteOptions options) {
  // The key (also one typed but not saved) and the account id are sent as header values.
  if (!isHeaderSafe(apiKey)) throw AiKeyMissingException(l10n::tr().enterApiKeyFirst());
  if (options.accountId && !isHeaderSafe(*options.accountId)) {
    throw AiKeyMissingException(l10n::tr().chatgptAccountNotFound());
  }
  AiChatProvider& provider = *state->providers.at(vendor);
  AiChatRequest request;
  request.accountId = options.accountId;
  request.apiKey = apiKey;
  // Only the OpenAI-compatible server takes a base URL: OpenAI itself always means the public API.
  if (vendor == AiVendor::openaiCompatible) request.baseUrl = options.baseUrl;
  request.jsonMode = options.jsonMode;
  request.model = model;
  request.prompt = prompt;

  QString lastError;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) {
      auto pause = state->sleeper->sleep(kFirstPause * (1 << (attempt - 1)));
      co_await std::move(pause);
    }
    try {
      auto call = provider.complete(request);
      co_return co_await std::move(call);
    } catch (const AiChatException&) {
      throw;  // the vendor answered: another attempt would get the same answer
    } catch (const std::exception& error) {
      lastError = QString::fromUtf8(error.what());
      qCWarning(lcAiGateway).noquote() << "[ai-gateway]" << aiVendorName(vendor) << "attempt" << attempt + 1 << "of"
                                       << kAttempts << "failed:" << lastError;
    }
  }
  throw AiChatException(l10n::tr().aiConnectionFailed(lastError));
}

// Exchanges the refresh token of the session stored now for a new session and saves it. A session that
// another call has refreshed since `held` was read is taken as it is, unless it is due itself.
QCoro::Task<ChatGptSession> refreshStoredIn(std::shared_ptr<State> state, ChatGptSession held) {
  auto read = state->store->readChatGptSession();
  const std::optional<ChatGptSession> stored = co_await std::move(read);
  if (!stored) throw AiKeyMissingException(l10n::tr().chatgptNotSignedInGoSettings());
  if (stored->refreshToken() != held.refreshToken() && !stored->needsRefresh(*state->clock)) co_return *stored;

  std::optional<ChatGptSession> fresh;
  try {
    auto refresh = state->signIn.refresh(stored->refreshToken());
    fresh = co_await std::move(refresh);
  } catch (const ChatGptAuthException& error) {
    if (!error.dead()) throw;  // the sign-in server could not answer now; the session stays
    qCWarning(lcAiGateway).noquote() << "[ai-gateway] the ChatGPT session can no longer be refreshed:"
                                     << error.message();
  }
  if (!fresh) {
    auto clear = state->store->clearChatGptSession();
    co_await std::move(clear);
    throw AiKeyMissingException(l10n::tr().chatgptSessionExpired());
  }
  auto save = state->store->saveChatGptSession(*fresh);
  co_await std::move(save);
  co_return *fresh;
}

// A refreshed session; joins the refresh already in progress instead of starting a second one.
QCoro::Task<ChatGptSession> forceRefreshIn(std::shared_ptr<State> state, ChatGptSession held) {
  if (const std::shared_ptr<RefreshFlight> running = state->refreshing) {
    QFuture<void> finished = running->finished;
    co_await finished;
    if (running->failure) std::rethrow_exception(running->failure);
    // A copy: QCoro moves from a non-const lvalue handed to co_return, and every waiter reads this one.
    co_return ChatGptSession(*running->session);
  }
  const auto flight = std::make_shared<RefreshFlight>();
  state->refreshing = flight;
  try {
    auto refresh = refreshStoredIn(state, std::move(held));
    flight->session = co_await std::move(refresh);
  } catch (...) {
    flight->failure = std::current_exception();
  }
  state->refreshing.reset();
  flight->done.finish();
  if (flight->failure) std::rethrow_exception(flight->failure);
  co_return ChatGptSession(*flight->session);
}

// The stored session, refreshed first when it expires within 60 s.
QCoro::Task<ChatGptSession> requireSessionIn(std::shared_ptr<State> state) {
  auto read = state->store->readChatGptSession();
  const std::optional<ChatGptSession> session = co_await std::move(read);
  if (!session) throw AiKeyMissingException(l10n::tr().chatgptNotSignedInGoSettings());
  if (!session->needsRefresh(*state->clock)) co_return *session;
  auto refresh = forceRefreshIn(state, *session);
  co_return co_await std::move(refresh);
}

QCoro::Task<QString> completeSubscriptionIn(std::shared_ptr<State> state, bool jsonMode, QString model, QString prompt,
                                            ChatGptSession session) {
  try {
    auto call = completeWithIn(state, session.accessToken(), model, prompt, AiVendor::chatgptSubscription,
                               {.accountId = session.accountId(), .jsonMode = jsonMode});
    co_return co_await std::move(call);
  } catch (const AiChatException& error) {
    if (!isUnauthorized(error)) throw;
  }
  // The backend refused the access token: once more with a refreshed session, whatever comes of it.
  auto refresh = forceRefreshIn(state, session);
  const ChatGptSession fresh = co_await std::move(refresh);
  auto retry = completeWithIn(state, fresh.accessToken(), model, prompt, AiVendor::chatgptSubscription,
                              {.accountId = fresh.accountId(), .jsonMode = jsonMode});
  co_return co_await std::move(retry);
}

QCoro::Task<QString> completeIn(std::shared_ptr<State> state, QString prompt, bool jsonMode) {
  auto load = state->store->load();
  const AiSettings settings = co_await std::move(load);
  ensureConfigured(settings);

  if (settings.vendor() == AiVendor::chatgptSubscription) {
    auto require = requireSessionIn(state);
    const ChatGptSession session = co_await std::move(require);
    auto call = completeSubscriptionIn(state, jsonMode, settings.model(), prompt, session);
    co_return co_await std::move(call);
  }

  auto keyRead = state->store->readApiKey(settings.vendor());
  const std::optional<QString> key = co_await std::move(keyRead);
  // An OpenAI-compatible server may need no key; every other vendor does.
  if (settings.vendor() != AiVendor::openaiCompatible && !key) throw AiKeyMissingException();
  auto call = completeWithIn(state, key.value_or(QString()), settings.model(), prompt, settings.vendor(),
                             {.baseUrl = settings.baseUrl(), .jsonMode = jsonMode});
  co_return co_await std::move(call);
}

QCoro::Task<ChatGptSession> chatGptSessionIn(std::shared_ptr<State> state, bool forceRefresh) {
  auto require = requireSessionIn(state);
  const ChatGptSession session = co_await std::move(require);
  if (!forceRefresh) co_return session;
  auto refresh = forceRefreshIn(state, session);
  co_return co_await std::move(refresh);
}

QCoro::Task<QString> generateImageIn(std::shared_ptr<State> state, QString prompt) {
  auto load = state->store->load();
  const AiSettings settings = co_await std::move(load);
  const QString model = settings.vendor() == AiVendor::chatgptSubscription
                            ? settings.model()
                            : aiVendorDefaultModel(AiVendor::chatgptSubscription);
  auto require = requireSessionIn(state);
  const ChatGptSession session = co_await std::move(require);
  try {
    auto draw = state->image.generate(session.accessToken(), session.accountId(), model, prompt);
    co_return co_await std::move(draw);
  } catch (const AiChatException& error) {
    if (!isUnauthorized(error)) throw;
  }
  auto refresh = forceRefreshIn(state, session);
  const ChatGptSession fresh = co_await std::move(refresh);
  auto draw = state->image.generate(fresh.accessToken(), fresh.accountId(), model, prompt);
  co_return co_await std::move(draw);
}

}  // namespace

AiGateway::AiGateway(std::shared_ptr<AiSettingsStore> store, AiGatewayOptions options)
    : state_(std::make_shared<State>(std::move(store), options)) {}

AiGateway::~AiGateway() = default;

QCoro::Task<QString> AiGateway::complete(QString prompt, bool jsonMode) {
  return completeIn(state_, std::move(prompt), jsonMode);
}

QCoro::Task<QString> AiGateway::completeWith(QString apiKey, QString model, QString prompt, AiVendor vendor,
                                             AiCompleteOptions options) {
  return completeWithIn(state_, std::move(apiKey), std::move(model), std::move(prompt), vendor, std::move(options));
}

QCoro::Task<ChatGptSession> AiGateway::chatGptSession(bool forceRefresh) {
  return chatGptSessionIn(state_, forceRefresh);
}

QCoro::Task<QString> AiGateway::generateImage(QString prompt) { return generateImageIn(state_, std::move(prompt)); }

const rx::Provider<std::shared_ptr<AiGateway>> aiGatewayProvider("aiGatewayProvider", [](rx::Ref& ref) {
  const std::shared_ptr<PreferenceStore> preferences = ref.watch(preferenceStoreProvider);
  AiGatewayOptions options;
  options.hosts = AiApiHosts::load(*preferences);
  options.signIn = ChatGptOAuthSettings::load(*preferences);
  return std::make_shared<AiGateway>(ref.watch(aiSettingsStoreProvider), std::move(options));
});
