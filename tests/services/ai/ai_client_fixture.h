#pragma once

// Shared ground of the language-model client tests: messages in English, a loopback fake server, the
// client's HTTP client, and a helper that runs a call expected to fail.

#include "core/language/current_locales.h"
#include "services/ai/ai_chat_exception.h"
#include "services/net/http_client.h"
#include "support/await.h"
#include "support/fake_http_server.h"

#include <QCoroTask>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace test_support {

class AiClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setCurrentAppLocale(AppLocale(QStringLiteral("en")));
    setCurrentAiOutputLocale(std::nullopt);
    ASSERT_TRUE(server_.listen());
  }
  void TearDown() override {
    setCurrentAppLocale(appLocale_);
    setCurrentAiOutputLocale(aiOutputLocale_);
  }

  // The exception a task ends with; fails the test when it ends otherwise.
  template <typename E, typename T>
  std::optional<E> failureOf(QCoro::Task<T>&& task) {
    try {
      awaitTask(std::move(task));
      ADD_FAILURE() << "the call succeeded";
    } catch (const E& error) {
      return error;
    } catch (const std::exception& error) {
      ADD_FAILURE() << "another failure: " << error.what();
    }
    return std::nullopt;
  }

  std::shared_ptr<QNetworkAccessManager> http_{createHttpClient()};
  FakeHttpServer server_;

 private:
  std::optional<AppLocale> appLocale_ = currentAppLocale();
  std::optional<AppLocale> aiOutputLocale_ = currentAiOutputLocale();
};

}  // namespace test_support
