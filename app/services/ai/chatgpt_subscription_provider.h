#pragma once

#include "services/ai/ai_api_hosts.h"
#include "services/ai/ai_chat_provider.h"

#include <QUrl>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

// Limits of one backend request. The reply is a stream that may take long to finish, so its body has no
// overall limit, only a limit on silence.
struct ChatGptSubscriptionOptions {
  std::chrono::milliseconds headTimeout = std::chrono::seconds(90);  // request sent → status and headers
  std::chrono::milliseconds idleTimeout = std::chrono::seconds(90);  // longest silence inside the body
  qint64 maxReplyBytes = 32 * 1024 * 1024;
};

// The client of the ChatGPT plan: the prompt goes to the backend's responses endpoint with the access
// token (`apiKey`) and account id of the user's sign-in, and the reply text is read from the event stream
// (or a plain JSON response). `baseUrl` is ignored; with `jsonMode` the prompt gets a line feed and the
// current prompt table's `jsonOnly` instruction appended. A stream that carries a failure event ("error",
// "response.failed") fails like a refused request, with the event's message as the detail, whatever
// text came before it.
class ChatGptSubscriptionProvider final : public AiChatProvider {
 public:
  explicit ChatGptSubscriptionProvider(std::shared_ptr<QNetworkAccessManager> client = nullptr,
                                       QUrl host = AiApiHosts::defaults().chatGpt,
                                       ChatGptSubscriptionOptions options = {});

  QCoro::Task<QString> complete(AiChatRequest request) override;

 private:
  std::shared_ptr<QNetworkAccessManager> client_;
  QUrl host_;
  ChatGptSubscriptionOptions options_;
};
