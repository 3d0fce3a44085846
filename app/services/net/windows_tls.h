#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>

#include <memory>

class QNetworkAccessManager;
class QObject;

// The process-wide HTTP client override: every HTTP client created through it uses the stored security
// context (the system roots plus the bundled certificates), whatever context the caller passed.
class BundledRootsOverrides {
 public:
  explicit BundledRootsOverrides(QSslConfiguration context) : context_(std::move(context)) {}

  const QSslConfiguration& context() const { return context_; }

  // Creates an HTTP client that uses this override's context; `context` is ignored on purpose.
  QNetworkAccessManager* createHttpClient(const QSslConfiguration& context, QObject* parent = nullptr) const;

  // The installed override, or null when none is installed.
  static std::shared_ptr<const BundledRootsOverrides> current();
  static void install(std::shared_ptr<const BundledRootsOverrides> overrides);

 private:
  QSslConfiguration context_;
};

// Creates the HTTP client every service uses. While an override is installed the client forces its
// context on each request; without one it uses the caller's context (or Qt's default when null).
QNetworkAccessManager* createHttpClient(QObject* parent = nullptr,
                                        const QSslConfiguration& context = QSslConfiguration());

// Installs the certificate bundle shipped with the application as trusted roots beside the system's.
namespace WindowsTls {

// A security context holding the system roots plus every certificate of the PEM text. Throws
// std::runtime_error when the text holds no certificate.
QSslConfiguration contextWithBundle(const QByteArray& pem);

// Loads the bundle (by default the asset "assets/certs/cacert.pem") and installs the override. Never
// fails: on any error it logs "[tls] bundled roots unavailable: " with the error and installs nothing.
void install(const QString& bundlePath = QString());

}  // namespace WindowsTls
