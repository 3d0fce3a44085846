#pragma once

#include "core/clock.h"
#include "core/rx/rx.h"
#include "platform/platform_providers.h"
#include "services/ai/ai_api_hosts.h"
#include "services/ai/ai_completion.h"
#include "services/ai/ai_settings_store.h"
#include "services/ai/ai_vendor.h"
#include "services/ai/chatgpt_image_client.h"
#include "services/ai/chatgpt_oauth_settings.h"
#include "services/ai/chatgpt_session.h"
#include "services/ai/chatgpt_subscription_provider.h"
#include "services/ai/vendor_chat_provider.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// Where the gateway's clients go and how long they wait, and the time seams of its retries and of the
// session's expiry. The defaults are the product's.
struct AiGatewayOptions {
  AiApiHosts hosts = AiApiHosts::defaults();
  ChatGptOAuthSettings signIn = ChatGptOAuthSettings::defaults();
  std::shared_ptr<const Clock> clock = Clock::system();
  std::shared_ptr<Sleeper> sleeper = Sleeper::real();
  VendorChatOptions vendorChat;
  ChatGptSubscriptionOptions subscription;
  ChatGptImageOptions image;
  std::chrono::milliseconds signInRequestTimeout = std::chrono::seconds(20);
};

// The optional arguments of AiGateway::completeWith, named with designated initializers.
struct AiCompleteOptions {
  std::optional<QString> accountId;  // the ChatGPT account; read only by the ChatGPT plan's client
  std::optional<QString> baseUrl;    // handed on only for the OpenAI-compatible server
  bool jsonMode = false;
};

// The one way to the language models. Every call reads the settings and the session from the
// AiSettingsStore anew, checks them before anything is sent, picks the vendor's client, retries failures
// that got no answer from the vendor (three attempts, pauses of 400 and 800 ms) and keeps the ChatGPT
// session fresh: refreshed when it expires within 60 s and once after the backend refused its token (401),
// the new session saved at once. Refreshes that meet are joined into one, and each starts from the
// session stored at that moment, so a refresh token that was already exchanged is never sent again.
//
// Failures for the user: AiKeyMissingException (the settings do not allow the request), AiChatException
// (the vendor's refusal, or `aiConnectionFailed` after three attempts). A network failure of a refresh, and
// a refresh the sign-in server could not answer (429, 5xx), pass through as they are and keep the session.
// Runs on the UI thread; calls may overlap, and the gateway may be destroyed while one runs.
class AiGateway final : public AiCompletion {
 public:
  explicit AiGateway(std::shared_ptr<AiSettingsStore> store, AiGatewayOptions options = {});
  ~AiGateway() override;
  AiGateway(const AiGateway&) = delete;
  AiGateway& operator=(const AiGateway&) = delete;

  // The reply to `prompt` with the stored settings.
  QCoro::Task<QString> complete(QString prompt, bool jsonMode = false) override;

  // The reply to `prompt` with the given settings (those typed into the settings screen): no check of the
  // configuration and no key lookup. A key or account id holding a control character fails with
  // AiKeyMissingException (`enterApiKeyFirst`, `chatgptAccountNotFound`) before anything is sent.
  QCoro::Task<QString> completeWith(QString apiKey, QString model, QString prompt, AiVendor vendor,
                                    AiCompleteOptions options = {});

  // The stored ChatGPT session, refreshed when due and, with `forceRefresh`, refreshed (again) in any case.
  QCoro::Task<ChatGptSession> chatGptSession(bool forceRefresh = false);

  // A picture for `prompt` as base64 text, drawn by the ChatGPT plan whatever vendor is chosen.
  QCoro::Task<QString> generateImage(QString prompt) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The process's gateway over the AI settings store; the addresses of the services and of the sign-in
// server are the stored settings.
extern const rx::Provider<std::shared_ptr<AiGateway>> aiGatewayProvider;
