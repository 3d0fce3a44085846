#pragma once

// The real Secret Service of the test environment (./scripts/with-test-env.sh runs a private, unlocked
// gnome-keyring), under a service name of its own per call, so a developer's stored items are never
// touched and two tests never see each other's items.

#include "platform/keychain_secure_store.h"

#include <QDBusConnection>
#include <QUuid>

#include <memory>

namespace test_support {

// Whether the tests run inside the private test environment, which always has a keyring.
inline bool inTestEnvironment() { return qEnvironmentVariableIsSet("TALLOWIN_TEST_ENV_ROOT"); }

// A keyring-backed store under a fresh service name; null when there is no session bus.
inline std::shared_ptr<KeychainSecureStore> testKeyring() {
  if (!QDBusConnection::sessionBus().isConnected()) return nullptr;
  return std::make_shared<KeychainSecureStore>(
      QStringLiteral("Tallowin-test-%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
}

}  // namespace test_support

// In a test fixture's SetUp or a test body: `var` = testKeyring(), failing the test inside the test
// environment and skipping it elsewhere when there is no keyring.
#define TALLOWIN_TEST_KEYRING(var)                                                           \
  var = ::test_support::testKeyring();                                                     \
  if (!var) {                                                                              \
    if (::test_support::inTestEnvironment()) FAIL() << "the test environment has no D-Bus session bus"; \
    GTEST_SKIP() << "no D-Bus session bus";                                               \
  }
