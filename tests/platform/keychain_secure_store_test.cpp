#include "platform/keychain_secure_store.h"

#include "support/await.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QUuid>

namespace {

using test_support::awaitTask;

// Against the real Secret Service. ./test.sh runs the tests in a private D-Bus session with an unlocked
// gnome-keyring, where the keyring must work; elsewhere the test is skipped without a session bus.
class KeychainSecureStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const bool testEnvironment = qEnvironmentVariableIsSet("TALLOWIN_TEST_ENV_ROOT");
    if (!QDBusConnection::sessionBus().isConnected()) {
      if (testEnvironment) FAIL() << "the test environment has no D-Bus session bus";
      GTEST_SKIP() << "no D-Bus session bus";
    }
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const QString secrets = QStringLiteral("org.freedesktop.secrets");
    if (!testEnvironment && !bus->isServiceRegistered(secrets) && !bus->activatableServiceNames().value().contains(secrets)) {
      GTEST_SKIP() << "no Secret Service on the session bus";
    }
  }

  // A key no other run uses, removed afterwards even when the test fails.
  const QString key = QStringLiteral("test_%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
  KeychainSecureStore store;

  void TearDown() override {
    if (!IsSkipped()) {
      try {
        awaitTask(store.remove(key));
      } catch (...) {
      }
    }
  }
};

TEST_F(KeychainSecureStoreTest, WritesReadsAndDeletesAValue) {
  EXPECT_EQ(awaitTask(store.read(key)), std::nullopt);

  awaitTask(store.write(key, QStringLiteral("sk-test-ünïcode-🔑")));
  EXPECT_EQ(awaitTask(store.read(key)), std::optional<QString>(QStringLiteral("sk-test-ünïcode-🔑")));

  awaitTask(store.write(key, QStringLiteral("second")));
  EXPECT_EQ(awaitTask(store.read(key)), std::optional<QString>(QStringLiteral("second")));

  // Entries are filed under the service name: another service does not see them.
  KeychainSecureStore otherService(QStringLiteral("Tallowin-other"));
  EXPECT_EQ(awaitTask(otherService.read(key)), std::nullopt);

  awaitTask(store.remove(key));
  EXPECT_EQ(awaitTask(store.read(key)), std::nullopt);
  EXPECT_NO_THROW(awaitTask(store.remove(key)));  // removing again is not an error
}

}  // namespace
