#pragma once

#include <QFuture>
#include <QSslConfiguration>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QObject;

// The security context of the override: made on another thread, it may still be in the making. An empty
// result (the bundle could not be used) leaves every request with its caller's context.
using PendingSslContext = QFuture<std::optional<QSslConfiguration>>;

// The process-wide HTTP client override: every HTTP client created through it uses the stored security
// context (the system roots plus the bundled certificates), whatever context the caller passed. The
// context may still be in the making when a client is created; whoever sends a request awaits
// trustedRootsKnown (services/net/http_client.h) first, so the request goes out once it is known.
class BundledRootsOverrides {
 public:
  // An override whose context is ready.
  explicit BundledRootsOverrides(const QSslConfiguration& context);
  // An override whose context comes with `context`.
  explicit BundledRootsOverrides(PendingSslContext context) : context_(std::move(context)) {}

  // Whether the context is known: made, or known not to come.
  bool isReady() const { return context_.isFinished(); }
  // The context once it is made; empty while it is still being made and when it will not come. Never waits.
  std::optional<QSslConfiguration> context() const;
  // The context on its way, finished once it is known.
  const PendingSslContext& pending() const { return context_; }

  // Creates an HTTP client that uses this override's context; `context` only when that will not come.
  QNetworkAccessManager* createHttpClient(const QSslConfiguration& context, QObject* parent = nullptr) const;

  // The installed override, or null when none is installed.
  static std::shared_ptr<const BundledRootsOverrides> current();
  static void install(std::shared_ptr<const BundledRootsOverrides> overrides);

 private:
  PendingSslContext context_;
};
