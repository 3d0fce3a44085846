#pragma once

#include "core/text_trim.h"
#include "services/ai/ai_vendor.h"

#include <QString>

// The language-model settings as stored, gathered by AiSettingsStore::load: the chosen vendor and model,
// whether a key is stored for that vendor, the OpenAI-compatible base URL and whether a usable ChatGPT
// sign-in is stored. Immutable; it holds no secret.
class AiSettings {
 public:
  AiSettings(AiVendor vendor, QString model, bool hasApiKey, QString baseUrl, bool chatgptSessionUsable,
             QString chatgptAccountLabel)
      : vendor_(vendor),
        model_(std::move(model)),
        hasApiKey_(hasApiKey),
        baseUrl_(std::move(baseUrl)),
        chatgptSessionUsable_(chatgptSessionUsable),
        chatgptAccountLabel_(std::move(chatgptAccountLabel)) {}

  AiVendor vendor() const { return vendor_; }
  const QString& model() const { return model_; }
  bool hasApiKey() const { return hasApiKey_; }
  const QString& baseUrl() const { return baseUrl_; }  // "" when none is stored
  bool chatgptSessionUsable() const { return chatgptSessionUsable_; }
  const QString& chatgptAccountLabel() const { return chatgptAccountLabel_; }  // "" without a session

  // A base URL is set when something is left of it after trimming.
  bool hasBaseUrl() const { return !trimText(baseUrl_).isEmpty(); }

  friend bool operator==(const AiSettings&, const AiSettings&) = default;

 private:
  AiVendor vendor_;
  QString model_;
  bool hasApiKey_;
  QString baseUrl_;
  bool chatgptSessionUsable_;
  QString chatgptAccountLabel_;
};
