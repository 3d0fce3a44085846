#pragma once

#include "services/ai/ai_api_hosts.h"
#include "services/ai/vendor_chat_provider.h"

// The Anthropic messages API ("/v1/messages" on its host). The key goes in "x-api-key", even when empty;
// the JSON mode has no counterpart there and is ignored. The reply text is that of every "text" block of
// the reply's content, joined in order; blocks of other types (thinking, tool use) are passed over.
class AnthropicChatProvider final : public VendorChatProvider {
 public:
  static constexpr int kMaxTokens = 8192;

  explicit AnthropicChatProvider(std::shared_ptr<QNetworkAccessManager> client = nullptr,
                                 QUrl host = AiApiHosts::defaults().anthropic, VendorChatOptions options = {});

 protected:
  Call prepare(const AiChatRequest& request) const override;
  Reply read(const nlohmann::ordered_json& json) const override;

 private:
  QUrl host_;
};
