#include "services/net/http_client.h"

#include "services/net/bundled_roots_overrides.h"

#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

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
