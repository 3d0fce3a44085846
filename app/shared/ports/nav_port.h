#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <optional>

// Navigation as screens ask for it: tabs are switched by `go`, full-screen screens are pushed over the
// current location.
class NavPort {
 public:
  virtual ~NavPort() = default;

  // Replaces the whole stack by the location (a tab switch).
  virtual void go(const QString& location) = 0;
  virtual void push(const QString& location, const QVariant& extra = {}) = 0;
  // Pushes the location and finishes when that page leaves the stack: with the value it popped with,
  // nothing when it popped without one or was removed another way.
  virtual QCoro::Task<std::optional<QVariant>> pushForResult(QString location, QVariant extra = {}) = 0;
  virtual void pushReplacement(const QString& location, const QVariant& extra = {}) = 0;
  // Removes the top page; an awaiting `pushForResult` gets `result` when it is valid.
  virtual void pop(const QVariant& result = {}) = 0;
  // Whether a page lies beneath the top one, so that `pop` has somewhere to go back to.
  virtual bool canPop() const = 0;
};
