#pragma once

#include <QSslConfiguration>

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
