// The trusted-roots override: the bundled certificates are trusted beside the system roots by every
// HTTP client the app creates, also by one created with a context of its own, and a missing or empty
// bundle leaves one log line and no override.

#include "services/net/windows_tls.h"

#include "services/net/bundled_roots_overrides.h"
#include "services/net/http_client.h"

#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>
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
    return server.listen(QHostAddress::LocalHost);
  }
  QUrl url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort())); }

  QSslServer server;
  QByteArray certificatePem;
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
  EXPECT_GE(overrides->context().caCertificates().size(), QSslConfiguration::systemCaCertificates().size());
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
