#pragma once

#include "services/ai/ai_api_hosts.h"
#include "services/ai/vendor_chat_provider.h"

#include <optional>

// The chat-completions address of an OpenAI-compatible base URL: the base trimmed (or, when it is none
// or blank, the public API base `openAiHost` + "/v1"), trailing "/" removed, "/chat/completions"
// appended unless it already ends so. Throws std::invalid_argument when the text is not a URL.
QUrl openaiCompletionsUri(const std::optional<QString>& baseUrl,
                          const QUrl& openAiHost = AiApiHosts::defaults().openAi);

// OpenAI chat completions, and any OpenAI-compatible server named by the request's base URL. The key
// goes in "Authorization: Bearer" only when there is one (a server at home may need none). The reply
// text is the first choice's message content; a message without content that carries a "refusal" fails
// with the refusal's text as the detail.
class OpenAiChatProvider final : public VendorChatProvider {
 public:
  explicit OpenAiChatProvider(std::shared_ptr<QNetworkAccessManager> client = nullptr,
                              QUrl host = AiApiHosts::defaults().openAi, VendorChatOptions options = {});

 protected:
  Call prepare(const AiChatRequest& request) const override;
  Reply read(const nlohmann::ordered_json& json) const override;

 private:
  QUrl host_;
};
