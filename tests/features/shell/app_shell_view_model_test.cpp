// The app shell's tab rule, and its import of audio files handed over by other apps through the
// application's own audio import: over the real database, a data root in a temporary folder and WAV
// files, with recording navigation and snack ports, and the real router and pending shared path.

#include "core/app_error.h"
#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "data/database_providers.h"
#include "features/shell/pending_shared_audio.h"
#include "features/shell/presentation/app_shell_view_model.h"
#include "features/shell/presentation/shell_tabs.h"
#include "features/shell/shared_audio_importer.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "services/audio/playback_providers.h"
#include "shared/ports/screen_ports.h"

#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/fake_audio_player.h"
#include "support/gate.h"
#include "support/in_memory_preference_store.h"
#include "support/log_capture.h"
#include "support/recording_ports.h"
#include "support/scripted_dialog_port.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

using test_support::awaitTask;
using test_support::FakeAudioPlayer;
using test_support::Gate;
using test_support::InMemoryPreferenceStore;
using test_support::LogCapture;
using test_support::pcmPattern;
using test_support::readBytes;
using test_support::RecordingNavPort;
using test_support::RecordingSnackPort;
using test_support::rowCount;
using test_support::ScriptedDialogPort;
using test_support::TempDatabaseTest;
using test_support::waitUntil;
using test_support::wavBytes;
using test_support::writeBytes;

namespace {

TEST(ShellTabs, SelectsTheTabWhosePathStartsTheLocation) {
  const struct {
    const char* path;
    int tab;
  } cases[] = {
      {"/", 0}, {"/lectures", 1}, {"/lectures/7", 1}, {"/review", 2}, {"/review/quiz/3", 2},
      {"/me", 3}, {"/me/ai-settings", 3}, {"/courses/4", 0}, {"", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell_tabs::tabIndexFor(QString::fromLatin1(c.path)), c.tab) << c.path;
  }
}

// The shell's importer of this build (the recording feature's audio import) with what the tests need
// around it: every call it is handed is recorded, and ids can be put into the platform's share inbox
// (empty on this platform), as files arriving there would add them.
class InboxImporter final : public SharedAudioImporter {
 public:
  explicit InboxImporter(std::shared_ptr<SharedAudioImporter> real) : real_(std::move(real)) {}

  QCoro::Task<std::optional<qint64>> importAudioFile(QString fileName, QString sourcePath) override {
    calls.append(fileName + QStringLiteral(" <- ") + sourcePath);
    QCoro::Task<std::optional<qint64>> import = real_->importAudioFile(std::move(fileName), std::move(sourcePath));
    co_return co_await std::move(import);
  }

  QCoro::Task<std::vector<qint64>> importInboxAudioFiles() override {
    QCoro::Task<std::vector<qint64>> waiting = real_->importInboxAudioFiles();
    std::vector<qint64> ids = co_await std::move(waiting);
    ids.insert(ids.end(), inbox.begin(), inbox.end());
    co_return ids;
  }

  QStringList calls;
  std::vector<qint64> inbox;

 private:
  std::shared_ptr<SharedAudioImporter> real_;
};

// The data root of the imports; while `hold` is set, its path is given only once the test opens it, so
// an import can be held after it has read the database and before it copies the file.
class HeldDataRoot final : public DataRoot {
 public:
  explicit HeldDataRoot(QString root) : root_(std::move(root)) {}

  QCoro::Task<QString> path() override { return resolve(root_, hold); }
  std::optional<QString> resolvedPath() const override { return root_; }
  QString documentsFolder() const override { return QString(); }

  Gate* hold = nullptr;

 private:
  static QCoro::Task<QString> resolve(QString root, Gate* hold) {
    if (hold != nullptr) co_await *hold;
    co_return root;
  }

  QString root_;
};

// The shell over the application's own audio import: the real database (seeded as at a first start), a
// data root in a temporary folder, a WAV file to import, players that report a probed duration, and
// recording navigation and snack ports, the real router and pending shared path.
class AppShellImportTest : public TempDatabaseTest {
 protected:
  void SetUp() override {
    TempDatabaseTest::SetUp();
    database_ = openDatabase();
    root_ = tempPath(QStringLiteral("root"));
    ASSERT_TRUE(QDir().mkpath(root_));
    dataRoot_ = std::make_shared<HeldDataRoot>(root_);
    wav_ = tempPath(QStringLiteral("Lecture 3.wav"));
    ASSERT_TRUE(writeBytes(wav_, wavBytes(pcmPattern(16000))));
  }
  void TearDown() override {
    viewModel_.reset();
    container_.reset();
    TempDatabaseTest::TearDown();
  }

  // The shell over a container whose router starts at `launchLocation`, once the database is seeded.
  void startShell(const QString& launchLocation = QStringLiteral("/")) {
    std::function<std::unique_ptr<AudioPlayer>()> players = [] { return std::make_unique<FakeAudioPlayer>(); };
    container_ = std::make_unique<rx::ProviderContainer>(std::vector<rx::Override>{
        preferenceStoreProvider.overrideWithValue(std::make_shared<InMemoryPreferenceStore>()),
        databaseProvider.overrideWithValue(database_),
        dataRootProvider.overrideWithValue(std::shared_ptr<DataRoot>(dataRoot_)),
        audioPlayerFactoryProvider.overrideWithValue(players),
        sharedAudioImporterProvider.overrideWith([](rx::Ref& ref) -> std::shared_ptr<SharedAudioImporter> {
          return std::make_shared<InboxImporter>(createSharedAudioImporter(ref));
        }),
        screenPortsProvider.overrideWithValue(ScreenPorts{nav_, snacks_, dialogs_}),
        sharedFileSinkProvider.overrideWith([](rx::Ref& ref) -> AppRouter::SharedFileSink {
          rx::ProviderContainer* container = &ref.container();
          return [container](const QString& path) {
            container->read(pendingSharedAudioPathProvider.notifier)->set(path);
          };
        }),
        appRouterProvider.overrideWith([launchLocation](rx::Ref& ref) {
          return std::make_shared<AppRouter>(launchLocation, ref.read(sharedFileSinkProvider));
        }),
    });
    awaitTask(container_->future(databaseInitProvider));
    viewModel_ = std::make_unique<AppShellViewModel>(*container_);
  }

  InboxImporter& importer() {
    return static_cast<InboxImporter&>(*container_->read(sharedAudioImporterProvider));
  }
  qint64 recordings() { return rowCount(*database_, QStringLiteral("recordings")); }
  // Title, type, status and stored audio path of the newest recordings, newest first.
  QList<QStringList> newest(int count) {
    const SqlResult result = awaitTask(database_->customSelect(
        QStringLiteral("SELECT id, title, type, status, audio_path FROM recordings ORDER BY id DESC LIMIT ?"),
        {SqlValue(qint64(count))}));
    QList<QStringList> rows;
    for (const auto& row : result.rows) {
      rows.append({QString::number(row.at(0).integer()), row.at(1).text(), row.at(2).text(), row.at(3).text(),
                   row.at(4).text()});
    }
    return rows;
  }
  // The files in the data root's "uploads" folder.
  QStringList uploads() const {
    return QDir(QDir(root_).filePath(QStringLiteral("uploads"))).entryList(QDir::Files | QDir::Hidden);
  }
  std::optional<QString> pending() { return container_->read(pendingSharedAudioPathProvider); }
  void setPending(const QString& path) { container_->read(pendingSharedAudioPathProvider.notifier)->set(path); }
  bool settles() {
    return waitUntil([&] { return !viewModel_->importing(); });
  }
  static QString fileUri(const QString& path) { return QUrl::fromLocalFile(path).toString(); }

  std::shared_ptr<AppDatabase> database_;
  QString root_;
  std::shared_ptr<HeldDataRoot> dataRoot_;
  std::shared_ptr<RecordingNavPort> nav_ = std::make_shared<RecordingNavPort>();
  std::shared_ptr<RecordingSnackPort> snacks_ = std::make_shared<RecordingSnackPort>();
  std::shared_ptr<ScriptedDialogPort> dialogs_ = std::make_shared<ScriptedDialogPort>();
  std::unique_ptr<rx::ProviderContainer> container_;
  std::unique_ptr<AppShellViewModel> viewModel_;
  QString wav_;
};

TEST_F(AppShellImportTest, OneFileOpensItsLectureAndSeveralOpenTheList) {
  startShell();
  const qint64 before = recordings();

  awaitTask(viewModel_->importSharedInbox(wav_));
  ASSERT_EQ(recordings(), before + 1);
  ASSERT_EQ(uploads().size(), 1);
  const QStringList row = newest(1).at(0);
  EXPECT_EQ(row.mid(1), (QStringList{QStringLiteral("Lecture 3"), QStringLiteral("file"), QStringLiteral("uploaded"),
                                     QStringLiteral("uploads/") + uploads().at(0)}));
  EXPECT_EQ(readBytes(QDir(root_).filePath(QStringLiteral("uploads/") + uploads().at(0))), readBytes(wav_));
  EXPECT_EQ(importer().calls, QStringList{QStringLiteral("Lecture 3.wav <- ") + wav_});
  EXPECT_EQ(snacks_->texts(), QStringList{l10n::tr().importedFromOtherApp(1)});
  EXPECT_EQ(nav_->calls(), QStringList{QStringLiteral("go /lectures/") + row.at(0)});
  EXPECT_FALSE(viewModel_->importing());

  // The pending file plus one recording waiting in the inbox: two ids, the list opens.
  importer().inbox = {row.at(0).toLongLong()};
  setPending(wav_);
  ASSERT_TRUE(settles());
  EXPECT_EQ(recordings(), before + 2);
  EXPECT_EQ(pending(), std::nullopt);
  EXPECT_EQ(snacks_->texts().last(), l10n::tr().importedFromOtherApp(2));
  EXPECT_EQ(nav_->calls().last(), QStringLiteral("go /lectures"));
  EXPECT_EQ(nav_->calls().size(), 2);
}

TEST_F(AppShellImportTest, WithoutAWorkspaceNothingIsImportedShownOrOpened) {
  startShell();
  awaitTask(database_->customStatement(QStringLiteral("DELETE FROM workspaces")));
  const qint64 before = recordings();

  awaitTask(viewModel_->importSharedInbox(wav_));
  EXPECT_EQ(importer().calls.size(), 1);
  EXPECT_EQ(recordings(), before);
  EXPECT_TRUE(uploads().isEmpty());
  EXPECT_TRUE(snacks_->shown().isEmpty());
  EXPECT_TRUE(nav_->calls().isEmpty());
  EXPECT_FALSE(viewModel_->importing());
}

TEST_F(AppShellImportTest, AFileThatCannotBeReadIsReportedAndNotTriedAgain) {
  const struct {
    const char* name;
    QString path;
  } cases[] = {
      {"missing file", tempPath(QStringLiteral("gone.wav"))},
      {"folder", tempPath()},
  };
  startShell();
  const qint64 before = recordings();
  const QString expected = l10n::tr().importFailed(l10n::tr().audioNotReadable());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qsizetype calls = importer().calls.size();
    const qsizetype snacks = snacks_->shown().size();
    LogCapture log;
    setPending(c.path);
    ASSERT_TRUE(waitUntil([&] { return snacks_->shown().size() > snacks; }));
    ASSERT_TRUE(settles());

    ASSERT_EQ(snacks_->shown().size(), snacks + 1);
    EXPECT_EQ(snacks_->shown().last().text, expected);
    EXPECT_EQ(snacks_->shown().last().style, SnackStyle::error);
    EXPECT_TRUE(log.warnings().join('\n').contains(QStringLiteral("[import]"))) << log.warnings().join('\n').toStdString();
    EXPECT_EQ(pending(), std::nullopt);

    // The next resume finds nothing pending: the file is not tried again.
    viewModel_->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(settles());
    EXPECT_EQ(importer().calls.size(), calls + 1);
  }
  EXPECT_TRUE(nav_->calls().isEmpty());
  EXPECT_EQ(recordings(), before);
  EXPECT_TRUE(uploads().isEmpty()) << uploads().join(' ').toStdString();
}

TEST_F(AppShellImportTest, LaunchLocationListenerAndResumeTogetherImportOnce) {
  startShell(fileUri(wav_));  // the router starts at the file and stashes it one turn later
  const qint64 before = recordings();
  viewModel_->shown();
  viewModel_->applicationStateChanged(Qt::ApplicationActive);
  ASSERT_TRUE(waitUntil([&] { return !importer().calls.isEmpty(); }));
  ASSERT_TRUE(settles());

  viewModel_->applicationStateChanged(Qt::ApplicationActive);
  ASSERT_TRUE(settles());
  EXPECT_EQ(importer().calls.size(), 1) << importer().calls.join('\n').toStdString();
  EXPECT_EQ(recordings(), before + 1);
  EXPECT_EQ(uploads().size(), 1);
  EXPECT_EQ(snacks_->texts(), QStringList{l10n::tr().importedFromOtherApp(1)});
  EXPECT_EQ(nav_->calls(), QStringList{QStringLiteral("go /lectures/") + newest(1).at(0).at(0)});
  EXPECT_EQ(pending(), std::nullopt);
}

TEST_F(AppShellImportTest, APathArrivingDuringAnImportIsImportedOnceOnTheNextResume) {
  startShell();
  const qint64 before = recordings();
  Gate gate;
  dataRoot_->hold = &gate;
  const QString second = tempPath(QStringLiteral("Second.wav"));
  ASSERT_TRUE(writeBytes(second, wavBytes(pcmPattern(8000))));

  viewModel_->onRouteLocationPushed(fileUri(wav_));
  ASSERT_TRUE(viewModel_->importing());
  ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 1; }));  // the import has read the database
  setPending(second);  // the router stashes another file meanwhile
  EXPECT_EQ(pending(), second);
  gate.open();
  ASSERT_TRUE(settles());
  EXPECT_EQ(importer().calls.size(), 1);
  EXPECT_EQ(recordings(), before + 1);
  EXPECT_EQ(pending(), second);

  viewModel_->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_EQ(importer().calls.size(), 1);
  viewModel_->applicationStateChanged(Qt::ApplicationActive);
  ASSERT_TRUE(settles());
  viewModel_->applicationStateChanged(Qt::ApplicationActive);
  ASSERT_TRUE(settles());
  ASSERT_EQ(importer().calls.size(), 2);
  EXPECT_EQ(importer().calls.at(1), QStringLiteral("Second.wav <- ") + second);
  EXPECT_EQ(recordings(), before + 2);
  const QList<QStringList> rows = newest(2);
  EXPECT_EQ(rows.at(0).at(1), QStringLiteral("Second"));
  EXPECT_EQ(rows.at(1).at(1), QStringLiteral("Lecture 3"));
  EXPECT_EQ(uploads().size(), 2);
  EXPECT_EQ(snacks_->texts(), QStringList(2, l10n::tr().importedFromOtherApp(1)));
  EXPECT_EQ(nav_->calls(), (QStringList{QStringLiteral("go /lectures/") + rows.at(1).at(0),
                                        QStringLiteral("go /lectures/") + rows.at(0).at(0)}));
}

TEST_F(AppShellImportTest, ALaunchFileTheRouterDidNotSeeBecomesPending) {
  startShell();
  const QString canonical = QFileInfo(wav_).canonicalFilePath();
  Gate gate;
  dataRoot_->hold = &gate;  // hold the import so the pending cell can be inspected

  viewModel_->captureLaunchFile(QStringLiteral("/"));
  EXPECT_EQ(pending(), std::nullopt);
  viewModel_->captureLaunchFile(fileUri(tempPath(QStringLiteral("gone.wav"))));
  EXPECT_EQ(pending(), std::nullopt);
  viewModel_->captureLaunchFile(fileUri(tempPath()));  // a folder is not a file to import
  EXPECT_EQ(pending(), std::nullopt);

  viewModel_->captureLaunchFile(fileUri(wav_));
  ASSERT_EQ(importer().calls.size(), 1);  // the listener started the import, which cleared the cell
  EXPECT_EQ(importer().calls.at(0), QStringLiteral("Lecture 3.wav <- ") + canonical);
  EXPECT_EQ(pending(), std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return gate.waiting() == 1; }));
  gate.open();
  ASSERT_TRUE(settles());
  EXPECT_EQ(snacks_->shown().size(), 1);
}

TEST_F(AppShellImportTest, PushedLocationsOnlyImportExistingRegularFiles) {
  startShell();
  const struct {
    QString location;
    bool handled;
  } cases[] = {
      {QStringLiteral("/lectures/7"), false},
      {fileUri(tempPath(QStringLiteral("gone.wav"))), true},
      {fileUri(tempPath()), true},
      {QStringLiteral("content://x/Documents/Inbox/?q=1"), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(viewModel_->onRouteLocationPushed(c.location), c.handled) << c.location.toStdString();
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(importer().calls.isEmpty()) << importer().calls.join('\n').toStdString();
}

TEST_F(AppShellImportTest, ATabTapGoesToItsPathAndTheSelectionFollowsTheRouter) {
  startShell();
  const std::shared_ptr<AppRouter> router = container_->read(appRouterProvider);
  viewModel_->selectTab(2);
  viewModel_->selectTab(7);
  EXPECT_EQ(nav_->calls(), QStringList{QStringLiteral("go /review")});
  EXPECT_EQ(viewModel_->selectedTab(), 0);
  router->go(QStringLiteral("/me"));
  EXPECT_EQ(viewModel_->selectedTab(), 3);
  router->push(QStringLiteral("/lectures/5"));
  EXPECT_EQ(viewModel_->selectedTab(), 1);
}

}  // namespace
