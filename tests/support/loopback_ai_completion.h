#pragma once

// The AI tasks' completion for tests: every prompt goes through the real OpenAI-compatible client to a
// base URL (the loopback fake server) without a key, and every picture through the real image client of
// the ChatGPT backend at the same server with a fixed test token. The fake server records each request.

#include "services/ai/ai_completion.h"
#include "services/ai/chatgpt_image_client.h"
#include "services/ai/openai_chat_provider.h"

#include <QNetworkAccessManager>
#include <QUrl>

#include <memory>

namespace test_support {

class LoopbackAiCompletion final : public AiCompletion {
 public:
  static constexpr char kModel[] = "test-model";

  LoopbackAiCompletion(std::shared_ptr<QNetworkAccessManager> http, QUrl server)
      : chat_(http, server), images_(http, server), baseUrl_(server.toString() + QStringLiteral("/v1")) {}

  QCoro::Task<QString> complete(QString prompt, bool jsonMode = false) override {
    AiChatRequest request{.apiKey = QString(), .baseUrl = baseUrl_, .jsonMode = jsonMode,
                          .model = QString::fromLatin1(kModel), .prompt = std::move(prompt)};
    co_return co_await chat_.complete(std::move(request));
  }

  QCoro::Task<QString> generateImage(QString prompt) override {
    co_return co_await images_.generate(QStringLiteral("test-token"), QStringLiteral("test-account"),
                                        QString::fromLatin1(kModel), std::move(prompt));
  }

 private:
  OpenAiChatProvider chat_;
  ChatGptImageClient images_;
  QString baseUrl_;
};

}  // namespace test_support
