// The logind keep-awake adaptor against a stand-in for logind's Manager on the test session bus: the
// call it makes, the lock it holds while capturing, the lock it gives up, and failures it swallows.

#include "platform/keep_awake/logind_keep_awake.h"

#include "support/await.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;
using test_support::waitUntil;

namespace {

// Answers Inhibit with the write end of a pipe and keeps the read end: the read end reports end of
// file once every copy of the write end is closed, that is when the caller gave up its lock.
class FakeLogindManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  QStringList lastCall;
  int readEnd = -1;
  int calls = 0;

  ~FakeLogindManager() override {
    if (readEnd >= 0) ::close(readEnd);
  }

  // Whether the last lock handed out has been released by every holder.
  bool lockReleased() const {
    char byte;
    const ssize_t n = ::read(readEnd, &byte, 1);
    return n == 0;  // end of file; -1 with EAGAIN while a write end is open
  }

 public slots:
  QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode) {
    ++calls;
    lastCall = {what, who, why, mode};
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return {};
    if (readEnd >= 0) ::close(readEnd);
    readEnd = fds[0];
    QDBusUnixFileDescriptor lock(fds[1]);  // takes a copy
    ::close(fds[1]);
    return lock;
  }
};

class LogindKeepAwakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
      GTEST_SKIP() << "no session bus; run under scripts/with-test-env.sh";
    }
    service_ = QStringLiteral("org.tallowin.test.login1.p%1").arg(QCoreApplication::applicationPid());
    fakeBus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-logind")));
    ASSERT_TRUE(fakeBus_->isConnected());
    ASSERT_TRUE(fakeBus_->registerService(service_));
    ASSERT_TRUE(fakeBus_->registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                                         QDBusConnection::ExportAllSlots));
  }
  void TearDown() override {
    if (fakeBus_) {
      fakeBus_->unregisterObject(QStringLiteral("/org/freedesktop/login1"));
      fakeBus_->unregisterService(service_);
      fakeBus_.reset();
      QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
    }
  }

  FakeLogindManager manager;
  QString service_;

 private:
  std::unique_ptr<QDBusConnection> fakeBus_;
};

}  // namespace

TEST_F(LogindKeepAwakeTest, HoldsAnIdleAndSleepBlockWhileCapturingAndGivesItUp) {
  LogindKeepAwake keepAwake(QDBusConnection::sessionBus(), service_);
  keepAwake.acquire();
  keepAwake.acquire();  // already asked
  ASSERT_TRUE(waitUntil([&] { return keepAwake.holdsLock(); }, 5s));
  EXPECT_EQ(manager.calls, 1);
  EXPECT_EQ(manager.lastCall, (QStringList{"idle:sleep", "Tallowin", "Recording a lecture", "block"}));
  EXPECT_FALSE(manager.lockReleased());

  keepAwake.release();
  EXPECT_FALSE(keepAwake.holdsLock());
  EXPECT_TRUE(waitUntil([&] { return manager.lockReleased(); }, 5s));
  keepAwake.release();  // harmless
}

TEST_F(LogindKeepAwakeTest, AReleaseBeforeTheReplyDropsTheLockWhenItArrives) {
  LogindKeepAwake keepAwake(QDBusConnection::sessionBus(), service_);
  keepAwake.acquire();
  keepAwake.release();
  ASSERT_TRUE(waitUntil([&] { return !keepAwake.isPending(); }, 5s));
  EXPECT_FALSE(keepAwake.holdsLock());
  EXPECT_TRUE(waitUntil([&] { return manager.lockReleased(); }, 5s));
}

TEST_F(LogindKeepAwakeTest, AMissingLogindIsSwallowed) {
  LogindKeepAwake keepAwake(QDBusConnection::sessionBus(), QStringLiteral("org.tallowin.test.nobody"));
  keepAwake.acquire();
  ASSERT_TRUE(waitUntil([&] { return !keepAwake.isPending(); }, 5s));
  EXPECT_FALSE(keepAwake.holdsLock());
  keepAwake.release();

  LogindKeepAwake disconnected(QDBusConnection(QStringLiteral("never-connected")), service_);
  disconnected.acquire();
  EXPECT_FALSE(disconnected.isPending());
  disconnected.release();
}

#include "logind_keep_awake_test.moc"
