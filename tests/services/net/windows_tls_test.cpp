// The trusted-roots override: the bundled certificates are trusted beside the system roots by every
// HTTP client the app creates, also by one created with a context of its own, and a missing or empty
// bundle leaves one log line and no override. Loaded in the background, a request made before the
// certificates are read waits for them, and one aborted meanwhile is never sent.

#include "services/net/windows_tls.h"

#include "services/net/bundled_roots_overrides.h"
#include "services/net/http_client.h"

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

// A loopback HTTPS server with a self-signed certificate for 127.0.0.1 that answers "ok" to anything.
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
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
          socket->readAll();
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
};

// GETs the URL and returns the network error (NoError on success).
QNetworkReply::NetworkError fetch(QNetworkAccessManager& client, const QUrl& url) {
  QNetworkReply* reply = client.get(QNetworkRequest(url));
  test_support::waitUntil([&] { return reply->isFinished(); }, std::chrono::seconds(15));
  const auto error = reply->isFinished() ? reply->error() : QNetworkReply::TimeoutError;
  reply->deleteLater();
  return error;
}

class WindowsTlsTest : public TempDirTest {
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

TEST_F(WindowsTlsTest, AnUnusableBundleLogsOneLineAndInstallsNothing) {
  const QString empty = tempPath(QStringLiteral("empty.pem"));
  QFile(empty).open(QIODevice::WriteOnly);
  for (const QString& bundle : {tempPath(QStringLiteral("missing.pem")), empty}) {
    test_support::LogCapture::warnings().clear();
    WindowsTls::install(bundle);
    ASSERT_EQ(capturedWarnings.size(), 1) << bundle.toStdString();
    EXPECT_TRUE(capturedWarnings.first().startsWith(QStringLiteral("[tls] bundled roots unavailable: ")))
        << capturedWarnings.first().toStdString();
    EXPECT_EQ(BundledRootsOverrides::current(), nullptr);
  }
}

TEST_F(WindowsTlsTest, TheShippedBundleInstallsWithTheSystemRoots) {
  WindowsTls::install();  // the asset beside app.so in the build tree
  EXPECT_TRUE(capturedWarnings.isEmpty()) << capturedWarnings.join('\n').toStdString();
  const auto overrides = BundledRootsOverrides::current();
  ASSERT_NE(overrides, nullptr);
  ASSERT_TRUE(overrides->isReady());
  EXPECT_GE(overrides->context()->caCertificates().size(), QSslConfiguration::systemCaCertificates().size());
}

TEST_F(WindowsTlsTest, ClientsTrustTheBundleEvenWhenCreatedWithTheirOwnContext) {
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
  WindowsTls::install(bundle);
  ASSERT_NE(BundledRootsOverrides::current(), nullptr);
  std::unique_ptr<QNetworkAccessManager> client(createHttpClient(nullptr, distrusting));
  EXPECT_EQ(fetch(*client, server.url()), QNetworkReply::NoError);
}

TEST_F(WindowsTlsTest, TheBundleLoadedInTheBackgroundIsTrustedFromTheFirstRequest) {
  if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) GTEST_SKIP() << "openssl missing";
  LoopbackHttpsServer server;
  ASSERT_TRUE(server.start(tempPath()));
  const QString bundle = tempPath(QStringLiteral("bundle.pem"));
  {
    QFile file(bundle);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(server.certificatePem);
  }
  QSslConfiguration distrusting = QSslConfiguration::defaultConfiguration();
  distrusting.setCaCertificates({});

  WindowsTls::installInBackground(bundle);
  ASSERT_NE(BundledRootsOverrides::current(), nullptr);
  // Made and asked at once, while the certificates are (as a rule) still being read.
  std::unique_ptr<QNetworkAccessManager> client(createHttpClient(nullptr, distrusting));
  EXPECT_EQ(fetch(*client, server.url()), QNetworkReply::NoError);
  EXPECT_TRUE(capturedWarnings.isEmpty()) << capturedWarnings.join('\n').toStdString();
}

// A request made while the context is still being made: nothing is sent until it is known; then the
// request goes out with it (or, when none comes, with the client's own context), and the reply carries
// the sent request's status, head and body. Aborted before, the reply ends as cancelled and nothing is
// ever sent.
TEST_F(WindowsTlsTest, ARequestWaitsForTheContextStillInTheMaking) {
  if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) GTEST_SKIP() << "openssl missing";
  LoopbackHttpsServer server;
  ASSERT_TRUE(server.start(tempPath()));
  QSslConfiguration distrusting = QSslConfiguration::defaultConfiguration();
  distrusting.setCaCertificates({});
  const QSslConfiguration trusting = WindowsTls::contextWithBundle(server.certificatePem);

  enum class Then { trusted, none, abortedBefore };
  struct Case {
    const char* what;
    Then then;
    QNetworkReply::NetworkError error;
    int connections;
  };
  const std::vector<Case> cases{
      {"the context comes", Then::trusted, QNetworkReply::NoError, 1},
      {"no context comes: the client's own", Then::none, QNetworkReply::SslHandshakeFailedError, 1},
      {"aborted while waiting", Then::abortedBefore, QNetworkReply::OperationCanceledError, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.connections = 0;
    QPromise<std::optional<QSslConfiguration>> promise;
    promise.start();
    BundledRootsOverrides::install(std::make_shared<BundledRootsOverrides>(promise.future()));
    std::unique_ptr<QNetworkAccessManager> client(createHttpClient(nullptr, distrusting));
    QNetworkReply* reply = client->get(QNetworkRequest(server.url()));
    QByteArray body;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] { body += reply->readAll(); });

    test_support::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(server.connections, 0);
    EXPECT_TRUE(reply->isRunning());

    if (c.then == Then::abortedBefore) reply->abort();
    if (c.then == Then::trusted) promise.addResult(std::optional<QSslConfiguration>(trusting));
    if (c.then == Then::none) promise.addResult(std::optional<QSslConfiguration>());
    promise.finish();
    ASSERT_TRUE(test_support::waitUntil([&] { return reply->isFinished(); }, std::chrono::seconds(15)));
    test_support::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(reply->error(), c.error);
    EXPECT_EQ(server.connections, c.connections);
    if (c.then == Then::trusted) {
      body += reply->readAll();
      EXPECT_EQ(body, QByteArray("ok"));
      EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
      EXPECT_EQ(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), 2);
      // Once the context is known a request goes out at once.
      EXPECT_EQ(fetch(*client, server.url()), QNetworkReply::NoError);
    }
    reply->deleteLater();
  }
}
