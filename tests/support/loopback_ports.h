#pragma once

// Ports on this computer's loopback addresses for tests that bind a server of their own (the ChatGPT
// sign-in's callback server): whether a port is free on both addresses, and a free one to use.

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

namespace test_support {

// Whether this computer has the IPv6 loopback address.
inline bool hasIpv6Loopback() {
  QTcpServer probe;
  return probe.listen(QHostAddress(QHostAddress::LocalHostIPv6), 0);
}

// Whether nothing listens at `port` on either loopback address.
inline bool portBindable(quint16 port) {
  QTcpServer ipv4;
  if (!ipv4.listen(QHostAddress(QHostAddress::LocalHost), port)) return false;
  QTcpServer ipv6;
  return !hasIpv6Loopback() || ipv6.listen(QHostAddress(QHostAddress::LocalHostIPv6), port);
}

// A port that nothing listens on right now, on either loopback address; 0 when none was found. It is
// drawn below the kernel's ephemeral range (32768 and up here): a port the kernel handed out once may be
// handed to another test's socket between this probe and the sign-in's own bind, which tests running in
// parallel would hit.
inline quint16 freeLoopbackPort() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    const auto port = static_cast<quint16>(QRandomGenerator::global()->bounded(20000, 32768));
    if (portBindable(port)) return port;
  }
  return 0;
}

}  // namespace test_support
