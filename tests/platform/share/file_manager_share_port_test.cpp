// The Linux share adaptor on the test session bus: a file manager registered there receives the file's
// URI; without one the result is "unavailable".

#include "platform/share/file_manager_share_port.h"
#include "support/await.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QStringList>

using test_support::awaitTask;

namespace {

// Runs the share adaptor twice over one session bus connection: first while nobody owns the file
// manager's name, then with this fake answering under it. The fake keeps the URI list of each
// ShowItems call, so the test can compare both the result and what arrived.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  QList<QStringList> shown;

 public slots:
  // Q_SCRIPTABLE matters: the object is registered with ExportScriptableSlots, which leaves
  // unmarked slots off the bus. The parameter types give the D-Bus signature "ass".
  Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startupId) {
    Q_UNUSED(startupId);
    shown.append(uris);
  }
};

TEST(FileManagerSharePortTest, ShowsTheFileInTheFileManagerOrReportsUnavailable) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) GTEST_SKIP() << "no session bus; run under scripts/with-test-env.sh";
  const QString service = QStringLiteral("org.freedesktop.FileManager1");
  // An existing owner would spoil the "unavailable" expectation and keep the fake from taking the
  // name.
  if (bus.interface()->isServiceRegistered(service)) GTEST_SKIP() << "a real file manager owns the name";

  FileManagerSharePort share(bus);
  const QString path = QStringLiteral("/tmp/exports/recording 5.wav");
  EXPECT_EQ(awaitTask(share.shareFiles({path}, QStringLiteral("audio/wav"), QStringLiteral("recording_5"), std::nullopt)),
            ShareResult::unavailable);

  FakeFileManager manager;
  // The object goes up before the name, so whoever sees the name owned also finds the object.
  ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                 QDBusConnection::ExportScriptableSlots));
  ASSERT_TRUE(bus.registerService(service));
  const ShareResult result =
      awaitTask(share.shareFiles({path}, QStringLiteral("audio/wav"), QStringLiteral("recording_5"), std::nullopt));
  bus.unregisterService(service);
  bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
  EXPECT_EQ(result, ShareResult::success);
  // One inner list means one call; the space in "recording 5.wav" arrives as %20.
  EXPECT_EQ(manager.shown, QList<QStringList>{{QStringLiteral("file:///tmp/exports/recording%205.wav")}});
}

}  // namespace

#include "file_manager_share_port_test.moc"
