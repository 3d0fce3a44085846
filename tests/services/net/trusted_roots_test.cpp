// The trusted-roots override: the bundled certificates are trusted beside the system roots by every
// HTTP client the app creates, also by one created with a context of its own, and a missing or empty
// bundle leaves one log line and no override. Loaded in the background, every sender waits for the
// certificates before it sends: nothing goes out before they are read, then the request goes out
// trusted; a sender closed meanwhile sends nothing.

#include "services/net/trusted_roots.h"

#include "core/log_categories.h"
#include "services/account/auth_service.h"
#include "services/ai/ai_http_exchange.h"
#include "services/net/bundled_roots_overrides.h"
#include "services/net/http_client.h"
#include "services/speech/cloud/chatgpt_transcribe_client.h"
#include "services/speech/cloud/http_whisper_client.h"
#include "services/speech/models/model_download.h"

#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QPromise>
#include <QNetworkReply>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>

using test_support::TempDirTest;

namespace {

const QStringList& capturedWarnings = test_support::LogCapture::warnings();

// A loopback HTTPS server with a self-signed certificate for 127.0.0.1 that answers "ok" to anything. It
// counts the handshakes begun and the requests that reached it (which only a trusting client's do).
class LoopbackHttpsServer {
 public:
  bool start(const QString& folder) {
    const QString certPath = folder + QStringLiteral("/cert.pem");
    const QString keyPath = folder + QStringLiteral("/key.pem");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                   "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", keyPath, "-out", certPath});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) return false;
    QFile cert(certPath), key(keyPath);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) return false;
    certificatePem = cert.readAll();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(certificatePem, QSsl::Pem));
    config.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa, QSsl::Pem));
    server.setSslConfiguration(config);
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [this] {
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        // Answers once the whole request is in (head and announced body), so an upload is never cut off.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          if (!socket->property("asked").toBool()) ++requests;
          socket->setProperty("asked", true);
          const QByteArray request = socket->property("request").toByteArray() + socket->readAll();
          socket->setProperty("request", request);
          const qsizetype headEnd = request.indexOf("\r\n\r\n");
          if (headEnd < 0 || socket->property("answered").toBool()) return;
          qsizetype length = 0;
          for (const QByteArray& line : request.left(headEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
          }
          if (request.size() < headEnd + 4 + length) return;
          socket->setProperty("answered", true);
          socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
          socket->disconnectFromHost();
        });
      }
    });
    QObject::connect(&server, &QSslServer::startedEncryptionHandshake, [this] { ++connections; });
    return server.listen(QHostAddress::LocalHost);
  }
  QUrl url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort())); }

  QSslServer server;
  QByteArray certificatePem;
  int connections = 0;  // handshakes begun so far
  int requests = 0;     // connections that carried a request
};

// Runs a sender's call to its end, whatever its outcome: what reached the server is what is checked.
template <typename T>
QCoro::Task<void> toTheEnd(QCoro::Task<T> call) {
  try {
    co_await std::move(call);
  } catch (...) {
  }
}

// A context that trusts nothing at all.
QSslConfiguration distrustingContext() {
  QSslConfiguration context = QSslConfiguration::defaultConfiguration();
  context.setCaCertificates({});
  return context;
}

// The senders, each with a client of its own that trusts nothing by itself, kept until the call ends.
QCoro::Task<void> aiExchange(QUrl url) {
  std::shared_ptr<QNetworkAccessManager> client(createHttpClient(nullptr, distrustingContext()));
  auto exchange = exchangeAiHttp(client, AiHttpRequest{url, {{"Content-Type", kJsonContentType}}, QByteArray("{}")}, AiHttpLimits{});
  co_await toTheEnd(std::move(exchange));
}

QCoro::Task<void> accountRequest(QUrl url) {
  AuthService account(std::shared_ptr<QNetworkAccessManager>(createHttpClient(nullptr, distrustingContext())),
                      url.toString());
  auto request = account.me(QStringLiteral("l-device"));
  co_await toTheEnd(std::move(request));
}

QCoro::Task<void> modelDownload(QUrl url) {
  auto download =
      downloadModelBody(url, ModelDownloadLimits{std::chrono::seconds(20), 1024}, lcTls, QStringLiteral("[test] model"));
  co_await toTheEnd(std::move(download));
}

QCoro::Task<void> whisperProbe(QString base) {
  HttpWhisperClient whisper(std::unique_ptr<QNetworkAccessManager>(createHttpClient(nullptr, distrustingContext())),
                            base);
  auto probe = whisper.probe();
  co_await toTheEnd(std::move(probe));
}

QCoro::Task<void> whisperTranscription(QString base, QString audio) {
  HttpWhisperClient whisper(std::unique_ptr<QNetworkAccessManager>(createHttpClient(nullptr, distrustingContext())),
                            base);
  auto transcription = whisper.transcribe(std::nullopt, audio, QStringLiteral("en"));
  co_await toTheEnd(std::move(transcription));
}

QCoro::Task<void> chatGptTranscription(QUrl url, QString audio) {
  ChatGptTranscribeClient chatgpt(
      std::shared_ptr<QNetworkAccessManager>(createHttpClient(nullptr, distrustingContext())), url);
  auto transcription = chatgpt.transcribe(QStringLiteral("token"), QStringLiteral("account"), audio,
                                          QStringLiteral("en"));
  co_await toTheEnd(std::move(transcription));
}

// GETs the URL and returns the network error (NoError on success).
QNetworkReply::NetworkError fetch(QNetworkAccessManager& client, const QUrl& url) {
  QNetworkReply* reply = client.get(QNetworkRequest(url));
  test_support::waitUntil([&] { return reply->isFinished(); }, std::chrono::seconds(15));
  const auto error = reply->isFinished() ? reply->error() : QNetworkReply::TimeoutError;
  reply->deleteLater();
  return error;
}

class TrustedRootsTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    log_ = std::make_unique<test_support::LogCapture>();
  }
  void TearDown() override {
    log_.reset();
    BundledRootsOverrides::install(nullptr);
  }

 private:
  std::unique_ptr<test_support::LogCapture> log_;
};

}  // namespace

TEST_F(TrustedRootsTest, AnUnusableBundleLogsOneLineAndInstallsNothing) {
  const QString empty = tempPath(QStringLiteral("empty.pem"));
  QFile(empty).open(QIODevice::WriteOnly);
  for (const QString& bundle : {tempPath(QStringLiteral("missing.pem")), empty}) {
    test_support::LogCapture::warnings().clear();
    TrustedRoots::install(bundle);
    ASSERT_EQ(capturedWarnings.size(), 1) << bundle.toStdString();
    EXPECT_TRUE(capturedWarnings.first().startsWith(QStringLiteral("[tls] bundled roots unavailable: ")))
        << capturedWarnings.first().toStdString();
    EXPECT_EQ(BundledRootsOverrides::current(), nullptr);
  }
}

TEST_F(TrustedRootsTest, TheShippedBundleInstallsWithTheSystemRoots) {
  TrustedRoots::install();  // the asset beside app.so in the build tree
  EXPECT_TRUE(capturedWarnings.isEmpty()) << capturedWarnings.join('\n').toStdString();
  const auto overrides = BundledRootsOverrides::current();
  ASSERT_NE(overrides, nullptr);
  ASSERT_TRUE(overrides->isReady());
  EXPECT_GE(overrides->context()->caCertificates().size(), QSslConfiguration::systemCaCertificates().size());
}

TEST_F(TrustedRootsTest, ClientsTrustTheBundleEvenWhenCreatedWithTheirOwnContext) {
  if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) GTEST_SKIP() << "openssl missing";
  LoopbackHttpsServer server;
  ASSERT_TRUE(server.start(tempPath()));

  // A context that trusts nothing at all.
  QSslConfiguration distrusting = QSslConfiguration::defaultConfiguration();
  distrusting.setCaCertificates({});

  {  // Without the override the self-signed server is refused.
    std::unique_ptr<QNetworkAccessManager> client(createHttpClient(nullptr, distrusting));
    EXPECT_EQ(fetch(*client, server.url()), QNetworkReply::SslHandshakeFailedError);
  }

  const QString bundle = tempPath(QStringLiteral("bundle.pem"));
  {
    QFile file(bundle);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(server.certificatePem);
  }
  TrustedRoots::install(bundle);
  ASSERT_NE(BundledRootsOverrides::current(), nullptr);
  std::unique_ptr<QNetworkAccessManager> client(createHttpClient(nullptr, distrusting));
  EXPECT_EQ(fetch(*client, server.url()), QNetworkReply::NoError);
}

TEST_F(TrustedRootsTest, TheBundleLoadedInTheBackgroundIsTrustedFromTheFirstRequest) {
  if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) GTEST_SKIP() << "openssl missing";
  LoopbackHttpsServer server;
  ASSERT_TRUE(server.start(tempPath()));
  const QString bundle = tempPath(QStringLiteral("bundle.pem"));
  {
    QFile file(bundle);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(server.certificatePem);
  }
  std::shared_ptr<QNetworkAccessManager> client;
  TrustedRoots::loadInBackground(bundle);
  ASSERT_NE(BundledRootsOverrides::current(), nullptr);
  // Made and sent at once, while the certificates are (as a rule) still being read.
  client.reset(createHttpClient(nullptr, distrustingContext()));
  const AiHttpResponse response = test_support::awaitTask(
      exchangeAiHttp(client, AiHttpRequest{server.url(), {{"Content-Type", kJsonContentType}}, QByteArray("{}")}, AiHttpLimits{}));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, QByteArray("ok"));
  EXPECT_TRUE(capturedWarnings.isEmpty()) << capturedWarnings.join('\n').toStdString();
}

// Every sender of the application, started while the roots are still being read: nothing reaches the
// server until they are known, then the request goes out over a connection they trust.
TEST_F(TrustedRootsTest, EverySenderWaitsForTheRootsStillInTheMaking) {
  if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) GTEST_SKIP() << "openssl missing";
  LoopbackHttpsServer server;
  ASSERT_TRUE(server.start(tempPath()));
  const QSslConfiguration trusting = TrustedRoots::contextWithBundle(server.certificatePem);
  const QString audio = tempPath(QStringLiteral("week 3.wav"));
  {
    QFile file(audio);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(64, '\0'));
  }
  const QUrl url = server.url();
  const QString base = url.toString(QUrl::StripTrailingSlash);
  const struct {
    const char* sender;
    std::function<QCoro::Task<void>()> start;
  } senders[] = {
      {"AI exchange", [url] { return aiExchange(url); }},
      {"account service", [url] { return accountRequest(url); }},
      {"model download", [url] { return modelDownload(url); }},
      {"Whisper server's connection test", [base] { return whisperProbe(base); }},
      {"Whisper server's transcription", [base, audio] { return whisperTranscription(base, audio); }},
      {"ChatGPT transcription", [url, audio] { return chatGptTranscription(url, audio); }},
  };
  for (const auto& s : senders) {
    SCOPED_TRACE(s.sender);
    server.connections = 0;
    server.requests = 0;
    QPromise<std::optional<QSslConfiguration>> promise;
    promise.start();
    BundledRootsOverrides::install(std::make_shared<BundledRootsOverrides>(promise.future()));
    QCoro::Task<void> call = s.start();
    test_support::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(server.connections, 0);

    promise.addResult(std::optional<QSslConfiguration>(trusting));
    promise.finish();
    test_support::awaitTask(std::move(call));
    EXPECT_EQ(server.requests, 1);
    EXPECT_TRUE(capturedWarnings.filter(QStringLiteral("[tls]")).isEmpty())
        << capturedWarnings.join('\n').toStdString();
  }
}

// What comes instead of the roots: none (the bundle could not be used), so the request goes out with the
// caller's own context; the sender closed meanwhile, so nothing goes out; a request made on the client
// directly, without waiting, goes out at once with the caller's context and says so in the log.
TEST_F(TrustedRootsTest, ARequestWaitingForTheRootsGoesOnWithoutThemOrNotAtAll) {
  if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) GTEST_SKIP() << "openssl missing";
  LoopbackHttpsServer server;
  ASSERT_TRUE(server.start(tempPath()));
  const QString audio = tempPath(QStringLiteral("week 3.wav"));
  {
    QFile file(audio);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(64, '\0'));
  }
  const QSslConfiguration trusting = TrustedRoots::contextWithBundle(server.certificatePem);

  enum class Then { noneComes, closedWhileWaiting, notWaitedFor };
  const struct {
    const char* what;
    Then then;
    int connections;
    bool logged;
  } cases[] = {
      {"no context comes: the client's own", Then::noneComes, 1, false},
      {"the sender closed while waiting", Then::closedWhileWaiting, 0, false},
      {"a request that does not wait", Then::notWaitedFor, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::LogCapture::warnings().clear();
    server.connections = 0;
    server.requests = 0;
    QPromise<std::optional<QSslConfiguration>> promise;
    promise.start();
    BundledRootsOverrides::install(std::make_shared<BundledRootsOverrides>(promise.future()));
    std::optional<QCoro::Task<void>> call;
    QNetworkReply* direct = nullptr;
    std::unique_ptr<QNetworkAccessManager> client(createHttpClient(nullptr, distrustingContext()));
    HttpWhisperClient whisper(std::unique_ptr<QNetworkAccessManager>(createHttpClient(nullptr, distrustingContext())),
                              server.url().toString(QUrl::StripTrailingSlash));
    switch (c.then) {
      case Then::noneComes:
        call.emplace(aiExchange(server.url()));
        break;
      case Then::closedWhileWaiting:
        call.emplace(toTheEnd(whisper.transcribe(std::nullopt, audio, QStringLiteral("en"))));
        whisper.close();
        break;
      case Then::notWaitedFor:
        direct = client->get(QNetworkRequest(server.url()));
        break;
    }
    test_support::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(server.connections, c.then == Then::notWaitedFor ? 1 : 0);

    promise.addResult(c.then == Then::noneComes ? std::optional<QSslConfiguration>()
                                                : std::optional<QSslConfiguration>(trusting));
    promise.finish();
    if (call) test_support::awaitTask(std::move(*call));
    if (direct != nullptr) {
      ASSERT_TRUE(test_support::waitUntil([&] { return direct->isFinished(); }, std::chrono::seconds(15)));
      EXPECT_EQ(direct->error(), QNetworkReply::SslHandshakeFailedError);
    }
    test_support::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(server.connections, c.connections);
    EXPECT_EQ(server.requests, 0);
    EXPECT_EQ(!capturedWarnings.filter(QStringLiteral("[tls] a request went out before")).isEmpty(), c.logged)
        << capturedWarnings.join('\n').toStdString();
  }
}
