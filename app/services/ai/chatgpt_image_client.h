#pragma once

#include "services/ai/ai_api_hosts.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

struct ChatGptImageOptions {
  std::chrono::milliseconds headTimeout = std::chrono::seconds(180);  // request sent → status and headers
  std::chrono::milliseconds bodyTimeout = std::chrono::seconds(180);  // status and headers → last byte
  qint64 maxReplyBytes = 64 * 1024 * 1024;
};

// One picture from the image tool of the user's ChatGPT plan, through the backend's responses endpoint.
// A JPEG is asked for first; when that request is refused (other than with 401, which needs a fresh
// sign-in), a PNG. Time-outs and connection failures end the attempt at once.
class ChatGptImageClient {
 public:
  explicit ChatGptImageClient(std::shared_ptr<QNetworkAccessManager> client = nullptr,
                              QUrl host = AiApiHosts::defaults().chatGpt, ChatGptImageOptions options = {});

  // The picture as base64 text. Failures: `AiChatException` (with the status of a refusal), or
  // `AiRequestError` / `AiTimeoutError`.
  QCoro::Task<QString> generate(QString accessToken, QString accountId, QString model, QString prompt);

 private:
  QCoro::Task<QString> generateOnce(const QString& accessToken, const QString& accountId, const QString& model,
                                    const QString& prompt, int setting);

  std::shared_ptr<QNetworkAccessManager> client_;
  QUrl host_;
  ChatGptImageOptions options_;
};
