// The caps on reply bodies of every HTTP client against misbehaving loopback servers: a body longer than
// the cap fails with the client's size error while the process's peak memory stays within the cap and a
// little more, and a cap exceeded by the announced length fails at once.

#include "core/log_categories.h"
#include "services/account/account_api_exception.h"
#include "services/account/auth_service.h"
#include "services/ai/ai_http_exchange.h"
#include "services/net/http_client.h"
#include "services/speech/cloud/chatgpt_transcribe_client.h"
#include "services/speech/cloud/http_whisper_client.h"
#include "services/speech/models/model_download.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/flooding_http_server.h"
#include "support/log_capture.h"
#include "support/process_memory.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>

#include <functional>

using namespace std::chrono_literals;
using test_support::awaitTask;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// One client with its cap: `run` sends the client's request to the server at `base` and returns the
// text of the failure (the exception's text, or the logged warnings of a download that gave nothing);
// the size error contains `sizeError`.
struct ClientCase {
  const char* name;
  qint64 cap;
  const char* sizeError;
  std::function<QString(const QUrl& base, const QString& audioFile)> run;
};

void PrintTo(const ClientCase& c, std::ostream* out) { *out << c.name; }

template <typename T>
QString capFailureOf(QCoro::Task<T>&& task) {
  try {
    awaitTask(std::move(task), 60s);
    return QStringLiteral("succeeded");
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
}

QString accountFailure(QCoro::Task<nlohmann::ordered_json>&& task) {
  try {
    awaitTask(std::move(task), 60s);
    return QStringLiteral("succeeded");
  } catch (const AccountApiException& error) {
    return error.code() + QLatin1Char(' ') + QString::number(error.status());
  }
}

const ClientCase kClients[] = {
    {"LanguageModelExchange", 32 * kMiB, "the response is larger than 33554432 bytes",
     [](const QUrl& base, const QString&) {
       AiHttpLimits limits;
       limits.total = 30s;
       AiHttpRequest request{base.resolved(QUrl(QStringLiteral("/v1/chat/completions"))), {}, "{}"};
       std::shared_ptr<QNetworkAccessManager> client(createHttpClient());
       return capFailureOf(exchangeAiHttp(client, request, limits));
     }},
    {"AccountService", AuthService::kMaxReplyBytes, "bad_response 200",
     [](const QUrl& base, const QString&) {
       AuthService auth(std::shared_ptr<QNetworkAccessManager>(createHttpClient()), base.toString(), 30s);
       return accountFailure(auth.me(QStringLiteral("l-device")));
     }},
    {"WhisperTranscription", HttpWhisperClient::kMaxAnswerBytes, "The server's answer is larger than 33554432 bytes",
     [](const QUrl& base, const QString& audio) {
       HttpWhisperTimeouts timeouts;
       timeouts.inferenceHead = 30s;
       timeouts.inferenceBodyIdle = 30s;
       HttpWhisperClient whisper(HttpWhisperClient::_createClient(), base.toString(), timeouts);
       return capFailureOf(whisper.transcribe(std::nullopt, audio, QStringLiteral("en")));
     }},
    {"ChatGptTranscription", ChatGptTranscribeOptions{}.maxReplyBytes, "The answer is larger than 8388608 bytes",
     [](const QUrl& base, const QString& audio) {
       ChatGptTranscribeOptions options;
       options.sendTimeout = 30s;
       options.readTimeout = 30s;
       options.sleeper = std::make_shared<test_support::RecordingSleeper>();
       ChatGptTranscribeClient client(nullptr, base, options);
       return capFailureOf(
           client.transcribe(QStringLiteral("token"), QStringLiteral("account"), audio, QStringLiteral("en")));
     }},
    {"ModelDownload", 64 * kMiB, "model download too large",
     [](const QUrl& base, const QString&) {
       test_support::LogCapture log;
       const auto body = awaitTask(downloadModelBody(base.resolved(QUrl(QStringLiteral("/model.onnx"))),
                                                     {30s, 64 * kMiB}, lcSpeaker, QStringLiteral("model download")),
                                   60s);
       return body ? QStringLiteral("succeeded") : test_support::LogCapture::warnings().join(QLatin1Char('\n'));
     }},
};

class ReplyBodyCap : public test_support::TempDirTest, public ::testing::WithParamInterface<ClientCase> {
 protected:
  QString audioFile() {
    const QString path = tempPath(QStringLiteral("lecture.wav"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF fake audio");
    return path;
  }
};

// A body without a length that never ends, sent faster than the client reads it: the client breaks it
// off with its size error, and at no time holds much more than the cap.
TEST_P(ReplyBodyCap, EndlessBodyFailsWithTheSizeErrorWithinTheCapsMemory) {
  const ClientCase& c = GetParam();
  const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
  const QString audio = audioFile();
  {
    // One request with an empty answer first: the libraries and threads of the network stack are in
    // place before the peak is measured.
    test_support::FloodingHttpServer warmUp(head, 0);
    ASSERT_TRUE(warmUp.listen());
    c.run(warmUp.url(QStringLiteral("/")), audio);
  }
  test_support::FloodingHttpServer server(head, c.cap + 160 * kMiB);
  ASSERT_TRUE(server.listen());
  if (!test_support::resetPeakResident()) GTEST_SKIP() << "the kernel does not reset the peak resident size";
  const qint64 before = test_support::residentKb();

  const QString failure = c.run(server.url(QStringLiteral("/")), audio);

  const qint64 peakRise = test_support::peakResidentKb() - before;
  EXPECT_TRUE(failure.contains(QLatin1String(c.sizeError))) << failure.toStdString();
  // Beyond the cap: the read buffer, Qt's own buffers, and what the allocator keeps from one attempt to the
  // next (the ChatGPT client tries three times). AddressSanitizer's allocator keeps freed blocks in its
  // quarantine instead of reusing them, so there the peak counts every buffer the transfer went through,
  // not what the client held at once.
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LE(peakRise, (c.cap + 12 * kMiB) / 1024) << "peak rise " << peakRise / 1024 << " MiB";
#else
  (void)peakRise;
#endif
  // The client broke the transfer off instead of taking the whole body.
  ASSERT_TRUE(server.waitForEndedConnections(1));
  EXPECT_GE(server.closedByClient(), 1);
}

// A length above the cap is refused as soon as the head arrives; the server sends one byte of the body
// and then nothing.
TEST_P(ReplyBodyCap, AnnouncedLengthAboveTheCapFailsAtOnce) {
  const ClientCase& c = GetParam();
  test_support::FakeHttpServer server;
  ASSERT_TRUE(server.listen());
  test_support::ScriptedResponse answer = test_support::ScriptedResponse::ok("{");
  answer.contentLength = c.cap + 1;
  answer.stall = true;
  server.setHandler([&](const test_support::RecordedRequest&) { return answer; });

  const QString failure = c.run(server.url(QStringLiteral("/")), audioFile());
  EXPECT_TRUE(failure.contains(QLatin1String(c.sizeError))) << failure.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Clients, ReplyBodyCap, ::testing::ValuesIn(kClients),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
