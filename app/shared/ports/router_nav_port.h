#pragma once

#include "core/router/app_router.h"
#include "shared/ports/nav_port.h"

#include <QMetaObject>

#include <memory>
#include <vector>

class NavResultWaiter;

// The navigation port over the application's router. A page pushed for a result is watched through the
// router's page changes: it has left when the stack no longer holds it at its depth.
class RouterNavPort final : public NavPort {
 public:
  explicit RouterNavPort(std::shared_ptr<AppRouter> router);
  ~RouterNavPort() override;
  RouterNavPort(const RouterNavPort&) = delete;
  RouterNavPort& operator=(const RouterNavPort&) = delete;

  void go(const QString& location) override;
  void push(const QString& location, const QVariant& extra = {}) override;
  QCoro::Task<std::optional<QVariant>> pushForResult(QString location, QVariant extra = {}) override;
  void pushReplacement(const QString& location, const QVariant& extra = {}) override;
  void pop(const QVariant& result = {}) override;
  bool canPop() const override;

 private:
  void pagesChanged();

  std::shared_ptr<AppRouter> router_;
  QMetaObject::Connection connection_;
  std::vector<std::shared_ptr<NavResultWaiter>> waiters_;
};
