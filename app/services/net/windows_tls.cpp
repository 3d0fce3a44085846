#include "services/net/windows_tls.h"

#include "core/assets/app_assets.h"

#include <QFile>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslCertificate>

#include <stdexcept>

namespace {

QMutex overrideMutex;
std::shared_ptr<const BundledRootsOverrides> installedOverride;

// An HTTP client whose requests all carry one fixed security context.
class FixedContextNetworkAccessManager : public QNetworkAccessManager {
 public:
  FixedContextNetworkAccessManager(QSslConfiguration context, QObject* parent)
      : QNetworkAccessManager(parent), context_(std::move(context)) {}

 protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& original, QIODevice* data) override {
    QNetworkRequest request(original);
    request.setSslConfiguration(context_);
    return QNetworkAccessManager::createRequest(op, request, data);
  }

 private:
  QSslConfiguration context_;
};

}  // namespace

QNetworkAccessManager* BundledRootsOverrides::createHttpClient(const QSslConfiguration& /*context*/,
                                                               QObject* parent) const {
  return new FixedContextNetworkAccessManager(context_, parent);
}

std::shared_ptr<const BundledRootsOverrides> BundledRootsOverrides::current() {
  QMutexLocker lock(&overrideMutex);
  return installedOverride;
}

void BundledRootsOverrides::install(std::shared_ptr<const BundledRootsOverrides> overrides) {
  QMutexLocker lock(&overrideMutex);
  installedOverride = std::move(overrides);
}

QNetworkAccessManager* createHttpClient(QObject* parent, const QSslConfiguration& context) {
  if (const auto overrides = BundledRootsOverrides::current()) {
    return overrides->createHttpClient(context, parent);
  }
  if (!context.isNull()) return new FixedContextNetworkAccessManager(context, parent);
  return new QNetworkAccessManager(parent);
}

namespace WindowsTls {

QSslConfiguration contextWithBundle(const QByteArray& pem) {
  const QList<QSslCertificate> bundled = QSslCertificate::fromData(pem, QSsl::Pem);
  if (bundled.isEmpty()) {
    throw std::runtime_error("the certificate bundle holds no certificate");
  }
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
    BundledRootsOverrides::install(std::make_shared<BundledRootsOverrides>(contextWithBundle(file.readAll())));
  } catch (const std::exception& error) {
    qWarning().noquote() << "[tls] bundled roots unavailable: " + QString::fromUtf8(error.what());
  }
}

}  // namespace WindowsTls
