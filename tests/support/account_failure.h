#pragma once

// How the account tests read a failed call of the account service: its code, message and HTTP status,
// and an address of the service where nothing listens.

#include "services/account/account_api_exception.h"

#include "support/await.h"

#include <QHostAddress>
#include <QString>
#include <QTcpServer>

#include <optional>
#include <ostream>

namespace test_support {

// A failure as the tests compare it.
struct AccountFailure {
  QString code;
  QString message;
  int status = 0;
  friend bool operator==(const AccountFailure&, const AccountFailure&) = default;
  friend std::ostream& operator<<(std::ostream& out, const AccountFailure& f) {
    return out << '(' << f.code.toStdString() << ", " << f.message.toStdString() << ", " << f.status << ')';
  }
};

// The task's AccountApiException, or nothing when it succeeded.
template <typename T>
std::optional<AccountFailure> accountFailureOf(QCoro::Task<T>&& task) {
  try {
    awaitTask(std::move(task));
  } catch (const AccountApiException& error) {
    return AccountFailure{error.code(), error.message(), error.status()};
  }
  return std::nullopt;
}

// The service's endpoint on this computer at a port where nothing listens.
inline QString deadAccountEndpoint() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return QString();
  const quint16 port = probe.serverPort();
  probe.close();
  return QStringLiteral("http://127.0.0.1:%1/api/index.php").arg(port);
}

}  // namespace test_support
