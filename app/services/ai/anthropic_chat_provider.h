#pragma once

#include "services/ai/ai_api_hosts.h"
#include "services/ai/vendor_chat_provider.h"

// The Anthropic messages API ("/v1/messages" on its host). The key goes in "x-api-key", even when empty;
// the JSON mode has no counterpart there and is ignored.
class AnthropicChatProvider final : public VendorChatProvider {
 public:
  static constexpr int kMaxTokens = 8192;

  explicit AnthropicChatProvider(std::shared_ptr<QNetworkAccessManager> client = nullptr,
                                 QUrl host = AiApiHosts::defaults().anthropic, VendorChatOptions options = {});

 protected:
  Call prepare(const AiChatRequest& request) const override;

 private:
  QUrl host_;
};
