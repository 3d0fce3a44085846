#pragma once

#include "services/ai/ai_chat_provider.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <chrono>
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

// The common course of the OpenAI, Anthropic and Gemini clients: one JSON POST, status 200 with a text at
// the vendor's reply path is the result; every other status is `AiChatException` with `aiProviderError`
// (the vendor's "error"/"message", else the whole body), a 200 without text `aiEmptyResponse`. A key is
// sent only where the credential rule allows it (ai_credential_transport.h).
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
    std::vector<PathStep> replyPath;
  };

  VendorChatProvider(std::shared_ptr<QNetworkAccessManager> client, VendorChatOptions options);

  virtual Call prepare(const AiChatRequest& request) const = 0;

 private:
  std::shared_ptr<QNetworkAccessManager> client_;
  VendorChatOptions options_;
};
