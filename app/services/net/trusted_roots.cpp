/*
 * Builds a TLS context from the system's certificates plus a PEM bundle and makes it the
 * process-wide override. The direct way loads on the calling thread and installs only a finished
 * context; the background way installs first and lets a pool thread deliver the context through a
 * future. Both read the bundle through the same loader, which turns a failure into a log line and
 * an empty result.
 */
#include "services/net/trusted_roots.h"

#include "core/log_categories.h"
#include "core/assets/app_assets.h"
#include "services/net/bundled_roots_overrides.h"

#include <QDebug>
#include <QFile>
#include <QSslCertificate>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

#include <memory>
#include <stdexcept>

namespace TrustedRoots {

namespace {

QString bundleOrDefault(const QString& bundlePath) {
  return bundlePath.isEmpty() ? AppAssets::path(QStringLiteral("certs/cacert.pem")) : bundlePath;
}

// The context of the bundle at `path`, or none with the log line.
std::optional<QSslConfiguration> loadContext(const QString& path) {
  try {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      throw std::runtime_error(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
    }
    return contextWithBundle(file.readAll());
  } catch (const std::exception& error) {
    qCWarning(lcTls).noquote() << "[tls] bundled roots unavailable: " + QString::fromUtf8(error.what());
    return std::nullopt;
  }
}

}  // namespace

QSslConfiguration contextWithBundle(const QByteArray& pem) {
  const QList<QSslCertificate> bundled = QSslCertificate::fromData(pem, QSsl::Pem);
  if (bundled.isEmpty()) {
    throw std::runtime_error("the certificate bundle holds no certificate");
  }
  QSslConfiguration context = QSslConfiguration::defaultConfiguration();
  // This call replaces the whole list, so the system's roots must be joined in here or they would
  // be lost.
  context.setCaCertificates(QSslConfiguration::systemCaCertificates() + bundled);
  return context;
}

void install(const QString& bundlePath) {
  // On a failed load, an override installed earlier stays in place.
  if (const std::optional<QSslConfiguration> context = loadContext(bundleOrDefault(bundlePath))) {
    BundledRootsOverrides::install(std::make_shared<BundledRootsOverrides>(*context));
  }
}

void loadInBackground(const QString& bundlePath) {
  const QString path = bundleOrDefault(bundlePath);
  // The task holds its own copy of the path, since the caller's string may be gone when it runs.
  PendingSslContext context = QtConcurrent::run([path] { return loadContext(path); });
  BundledRootsOverrides::install(std::make_shared<BundledRootsOverrides>(std::move(context)));
}

}  // namespace TrustedRoots
