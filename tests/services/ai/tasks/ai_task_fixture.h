#pragma once

// Shared ground of the AI task tests: the tasks over the real OpenAI-compatible client at the loopback
// fake server, scripted replies and the prompts the server received.

#include "../ai_client_fixture.h"
#include "services/ai/ai_prompts.h"
#include "services/ai/ai_tasks.h"
#include "support/loopback_ai_completion.h"

#include <QFile>

#include <nlohmann/json.hpp>

namespace test_support {

class AiTaskTest : public AiClientTest {
 protected:
  void SetUp() override {
    AiClientTest::SetUp();
    completion_ = std::make_shared<LoopbackAiCompletion>(http_, server_.url(QString()));
    tasks_ = std::make_unique<AiTasks>(completion_);
  }

  // The model answers with `content` as its reply text.
  void reply(const QString& content) {
    nlohmann::ordered_json body = {
        {"choices", {{{"message", {{"role", "assistant"}, {"content", content.toStdString()}}}}}}};
    server_.enqueue(ScriptedResponse::ok(QByteArray::fromStdString(body.dump())));
  }
  void reply(const nlohmann::ordered_json& json) { reply(QString::fromStdString(json.dump())); }

  // The prompt of the `index`-th request.
  QString promptSent(qsizetype index = 0) const {
    const auto body = nlohmann::ordered_json::parse(server_.requests().at(index).body.toStdString());
    return QString::fromStdString(body.at("messages").at(0).at("content").get<std::string>());
  }
  // Whether the `index`-th request asked for a JSON reply.
  bool jsonModeSent(qsizetype index = 0) const {
    const auto body = nlohmann::ordered_json::parse(server_.requests().at(index).body.toStdString());
    return body.contains("response_format");
  }

  static QString golden(const QString& name) {
    QFile file(QStringLiteral(TALLOWIN_SOURCE_DIR "/tests/services/ai/tasks/golden/") + name);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<missing golden file %1>").arg(name);
    return QString::fromUtf8(file.readAll());
  }

  std::shared_ptr<LoopbackAiCompletion> completion_;  // talks to server_, which listens only from SetUp
  std::unique_ptr<AiTasks> tasks_;
};

}  // namespace test_support
