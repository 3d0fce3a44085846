#pragma once

#include "services/ai/ai_api_hosts.h"
#include "services/ai/vendor_chat_provider.h"

// The Gemini generateContent API ("/v1beta/models/<model>:generateContent" on its host). One leading
// "models/" of the model name is dropped (the path holds it already); the rest is percent-encoded as one
// path segment, so no name can reach another path of the host. The key goes in "x-goog-api-key".
// The reply text is that of every part of the first candidate that is not a thought, joined in order.
// Without text, a candidate that ended other than with "STOP" (a safety block, say) fails with that
// reason as the detail, as does a prompt blocked before any candidate.
class GeminiChatProvider final : public VendorChatProvider {
 public:
  explicit GeminiChatProvider(std::shared_ptr<QNetworkAccessManager> client = nullptr,
                              QUrl host = AiApiHosts::defaults().gemini, VendorChatOptions options = {});

 protected:
  Call prepare(const AiChatRequest& request) const override;
  Reply read(const nlohmann::ordered_json& json) const override;

 private:
  QUrl host_;
};
