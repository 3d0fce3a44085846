#pragma once

// Keeps a Linux machine awake through systemd-logind: Manager.Inhibit("idle:sleep", ..., "block")
// returns a file descriptor that holds the inhibitor lock until it is closed. The call is made
// asynchronously so a slow or missing logind never stalls the caller; a reply that arrives after
// `release` is dropped at once.

#include "platform/keep_awake/keep_awake.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include <optional>

class LogindKeepAwake final : public QObject, public KeepAwake {
  Q_OBJECT

 public:
  explicit LogindKeepAwake(QDBusConnection bus = QDBusConnection::systemBus(),
                           QString service = QStringLiteral("org.freedesktop.login1"), QObject* parent = nullptr);
  ~LogindKeepAwake() override;

  void acquire() override;
  void release() override;

  // Whether an inhibitor lock is held right now.
  bool holdsLock() const { return lock_.has_value(); }
  // Whether an Inhibit call is waiting for its reply.
  bool isPending() const { return pending_; }

 private:
  QDBusConnection bus_;
  QString service_;
  bool wanted_ = false;
  bool pending_ = false;
  std::optional<QDBusUnixFileDescriptor> lock_;
};
