#pragma once

#include "services/ai/ai_chat_provider.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class QNetworkAccessManager;

// Limits of one vendor request.
struct VendorChatOptions {
  std::chrono::milliseconds timeout = std::chrono::seconds(90);  // request sent → last byte of the reply
  qint64 maxReplyBytes = 32 * 1024 * 1024;
};

// The common course of the OpenAI, Anthropic and Gemini clients: one JSON POST, status 200 with a text in
// the vendor's reply is the result; every other status is `AiChatException` with `aiProviderError`
// (the vendor's "error"/"message", else the whole body). A 200 without text is `aiProviderError` with the
// vendor's reason as the detail when the reply gives one (a refusal, a block), else `aiEmptyResponse`.
// A reply of a shape the client cannot read is `AiRequestError`. A key is sent only where the credential
// rule allows it (ai_credential_transport.h).
class VendorChatProvider : public AiChatProvider {
 public:
  QCoro::Task<QString> complete(AiChatRequest request) override;

 protected:
  // One step of a reply path: a member name or a list position.
  using PathStep = std::variant<std::string, std::size_t>;

  // Everything one request needs, built from the arguments.
  struct Call {
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString label;  // the vendor's name in messages
  };

  // What a 200 reply holds: its text (empty when there is none) and, when there is no text, the
  // vendor's own reason for giving none (empty when it gives none).
  struct Reply {
    QString text;
    QString reason;
  };

  VendorChatProvider(std::shared_ptr<QNetworkAccessManager> client, VendorChatOptions options);

  virtual Call prepare(const AiChatRequest& request) const = 0;

  // Reads a 200 reply's JSON; throws `AiRequestError` when its shape is not the vendor's.
  virtual Reply read(const nlohmann::ordered_json& json) const = 0;

  // The value at `path` from `from`: none (nullptr) when `from` is none, a step is missing or a value on
  // the way is null. A value of another kind where a step needs an object or a list is a reply of an
  // unexpected shape (`AiRequestError`).
  static const nlohmann::ordered_json* valueAt(const nlohmann::ordered_json* from, std::initializer_list<PathStep> path);

  // The text of a value: empty for none (nullptr or null); `AiRequestError` when it is no text.
  static QString textOf(const nlohmann::ordered_json* value);

 private:
  std::shared_ptr<QNetworkAccessManager> client_;
  VendorChatOptions options_;
};
