/*
 * Joins a PEM bundle to the system's roots and installs the result as the process-wide override,
 * all on the calling thread. A bundle that cannot be opened or holds no certificate ends as a log
 * line.
 */
#include "services/net/windows_tls.h"

#include "core/log_categories.h"
#include "core/assets/app_assets.h"
#include "services/net/bundled_roots_overrides.h"

#include <QDebug>
#include <QFile>
#include <QSslCertificate>

#include <memory>
#include <stdexcept>

namespace WindowsTls {

QSslConfiguration contextWithBundle(const QByteArray& pem) {
  const QList<QSslCertificate> bundled = QSslCertificate::fromData(pem, QSsl::Pem);
  if (bundled.isEmpty()) {
    throw std::runtime_error("the certificate bundle holds no certificate");
  }
  // Starting from Qt's default keeps its other TLS settings; only the list of authorities is
  // replaced.
  QSslConfiguration context = QSslConfiguration::defaultConfiguration();
  context.setCaCertificates(QSslConfiguration::systemCaCertificates() + bundled);
  return context;
}

void install(const QString& bundlePath) {
  const QString path = bundlePath.isEmpty() ? AppAssets::path(QStringLiteral("certs/cacert.pem")) : bundlePath;
  try {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      throw std::runtime_error(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
    }
    // The context is built before install is called, so a bundle that throws leaves the current
    // override untouched.
    BundledRootsOverrides::install(std::make_shared<BundledRootsOverrides>(contextWithBundle(file.readAll())));
  } catch (const std::exception& error) {
    qCWarning(lcTls).noquote() << "[tls] bundled roots unavailable: " + QString::fromUtf8(error.what());
  }
}

}  // namespace WindowsTls
