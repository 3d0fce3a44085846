#pragma once

#include "services/ai/ai_api_hosts.h"
#include "services/ai/vendor_chat_provider.h"

// The Gemini generateContent API ("/v1beta/models/<model>:generateContent" on its host). The model name
// is percent-encoded as one path segment, so no name can reach another path of the host. The key goes
// in "x-goog-api-key".
class GeminiChatProvider final : public VendorChatProvider {
 public:
  explicit GeminiChatProvider(std::shared_ptr<QNetworkAccessManager> client = nullptr,
                              QUrl host = AiApiHosts::defaults().gemini, VendorChatOptions options = {});

 protected:
  Call prepare(const AiChatRequest& request) const override;

 private:
  QUrl host_;
};
