// The app shell's tab rule, and its import of audio files handed over by other apps: over the real
// database (seeded or empty) and a WAV file, with an importer that stores a recording as the application's
// import does, recording navigation and snack ports, and the real router and pending shared path.

#include "core/app_error.h"
#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "data/database_providers.h"
#include "data/database_seed.h"
#include "features/sharing/pending_shared_audio.h"
#include "features/shell/presentation/app_shell_view_model.h"
#include "features/shell/presentation/shell_tabs.h"
#include "features/shell/shared_audio_importer.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "shared/ports/screen_ports.h"

#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/gate.h"
#include "support/in_memory_preference_store.h"
#include "support/log_capture.h"
#include "support/recording_ports.h"
#include "support/scripted_dialog_port.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

using namespace test_support;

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

// Imports as the application's audio import does, over the real database: nothing without a workspace
// or a user, a failure for a file that cannot be read, else a "recordings" row of type "file" titled by
// the file name. Every call is recorded; a closed gate holds the import until the test opens it.
class DatabaseImporter final : public SharedAudioImporter {
 public:
  explicit DatabaseImporter(std::shared_ptr<AppDatabase> database) : database_(std::move(database)) {}

  QCoro::Task<std::optional<qint64>> importAudioFile(QString fileName, QString sourcePath) override {
    calls.append(fileName + QStringLiteral(" <- ") + sourcePath);
    if (gate != nullptr) co_await *gate;
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) throw AppError(l10n::tr().audioNotReadable());
    const SelectQuery first = SelectQuery().limit(1);
    const std::optional<Workspace> workspace = co_await database_->workspaces().getSingleOrNull(first);
    const std::optional<User> user = co_await database_->users().getSingleOrNull(first);
    if (!workspace || !user) co_return std::nullopt;
    const RecordingsCompanion row = RecordingsCompanion::insert(
        workspace->id(), user->id(), QFileInfo(fileName).completeBaseName(), QStringLiteral("file"),
        QDateTime::currentDateTime());
    co_return co_await database_->recordings().insert(row);
  }

  QCoro::Task<std::vector<qint64>> importInboxAudioFiles() override { co_return inbox; }

  QStringList calls;
  std::vector<qint64> inbox;
  Gate* gate = nullptr;

 private:
  std::shared_ptr<AppDatabase> database_;
};

class AppShellImportTest : public TempDatabaseTest {
 protected:
  void SetUp() override {
    TempDatabaseTest::SetUp();
    database_ = openDatabase();
    importer_ = std::make_shared<DatabaseImporter>(database_);
    wav_ = tempPath(QStringLiteral("Lecture 3.wav"));
    ASSERT_TRUE(writeBytes(wav_, wavBytes(pcmPattern(16000))));
  }
  void TearDown() override {
    viewModel_.reset();
    container_.reset();
    TempDatabaseTest::TearDown();
  }

  // The shell over a container whose router starts at `launchLocation`.
  void startShell(const QString& launchLocation = QStringLiteral("/")) {
    container_ = std::make_unique<rx::ProviderContainer>(std::vector<rx::Override>{
        preferenceStoreProvider.overrideWithValue(std::make_shared<InMemoryPreferenceStore>()),
        databaseProvider.overrideWithValue(database_),
        sharedAudioImporterProvider.overrideWithValue(std::shared_ptr<SharedAudioImporter>(importer_)),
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
    viewModel_ = std::make_unique<AppShellViewModel>(*container_);
  }

  void seed() { awaitTask(seedDatabase(*database_)); }
  qint64 recordings() { return rowCount(*database_, QStringLiteral("recordings")); }
  std::optional<QString> pending() { return container_->read(pendingSharedAudioPathProvider); }
  void setPending(const QString& path) { container_->read(pendingSharedAudioPathProvider.notifier)->set(path); }
  bool settles() {
    return waitUntil([&] { return !viewModel_->importing(); });
  }
  static QString fileUri(const QString& path) { return QUrl::fromLocalFile(path).toString(); }

  std::shared_ptr<AppDatabase> database_;
  std::shared_ptr<DatabaseImporter> importer_;
  std::shared_ptr<RecordingNavPort> nav_ = std::make_shared<RecordingNavPort>();
  std::shared_ptr<RecordingSnackPort> snacks_ = std::make_shared<RecordingSnackPort>();
  std::shared_ptr<ScriptedDialogPort> dialogs_ = std::make_shared<ScriptedDialogPort>();
  std::unique_ptr<rx::ProviderContainer> container_;
  std::unique_ptr<AppShellViewModel> viewModel_;
  QString wav_;
};

TEST_F(AppShellImportTest, OneFileOpensItsLectureAndSeveralOpenTheList) {
  seed();
  startShell();
  const qint64 before = recordings();

  awaitTask(viewModel_->importSharedInbox(wav_));
  ASSERT_EQ(recordings(), before + 1);
  const SqlResult newest = awaitTask(database_->customSelect(
      QStringLiteral("SELECT id, title, type FROM recordings ORDER BY id DESC LIMIT 1")));
  const qint64 id = newest.rows.at(0).at(0).integer();
  EXPECT_EQ(newest.rows.at(0).at(1).text(), QStringLiteral("Lecture 3"));
  EXPECT_EQ(importer_->calls, QStringList{QStringLiteral("Lecture 3.wav <- ") + wav_});
  EXPECT_EQ(snacks_->texts(), QStringList{l10n::tr().importedFromOtherApp(1)});
  EXPECT_EQ(nav_->calls(), QStringList{QStringLiteral("go /lectures/%1").arg(id)});
  EXPECT_FALSE(viewModel_->importing());

  // The pending file plus one waiting in the inbox: two recordings, the list opens.
  importer_->inbox = {id};
  setPending(wav_);
  ASSERT_TRUE(settles());
  EXPECT_EQ(pending(), std::nullopt);
  EXPECT_EQ(snacks_->texts().last(), l10n::tr().importedFromOtherApp(2));
  EXPECT_EQ(nav_->calls().last(), QStringLiteral("go /lectures"));
}

TEST_F(AppShellImportTest, AFileThatYieldsNoRecordingShowsNothingAndKeepsTheRoute) {
  startShell();  // an empty database: no workspace, no user
  awaitTask(viewModel_->importSharedInbox(wav_));
  EXPECT_EQ(importer_->calls.size(), 1);
  EXPECT_EQ(recordings(), 0);
  EXPECT_TRUE(snacks_->shown().isEmpty());
  EXPECT_TRUE(nav_->calls().isEmpty());
  EXPECT_FALSE(viewModel_->importing());
}

TEST_F(AppShellImportTest, AFailedImportIsLoggedAndReportedAndNotTriedAgain) {
  seed();
  startShell();
  const QString missing = tempPath(QStringLiteral("gone.wav"));
  LogCapture log;
  setPending(missing);
  ASSERT_TRUE(waitUntil([&] { return !snacks_->shown().isEmpty(); }));
  ASSERT_TRUE(settles());

  const QString expected = l10n::tr().importFailed(l10n::tr().audioNotReadable());
  ASSERT_EQ(snacks_->shown().size(), 1);
  EXPECT_EQ(snacks_->shown().at(0).text, expected);
  EXPECT_EQ(snacks_->shown().at(0).style, SnackStyle::error);
  EXPECT_TRUE(nav_->calls().isEmpty());
  EXPECT_TRUE(log.warnings().join('\n').contains(QStringLiteral("[import]"))) << log.warnings().join('\n').toStdString();
  EXPECT_EQ(pending(), std::nullopt);

  // The next resume finds nothing pending: the file is not tried again.
  viewModel_->applicationStateChanged(Qt::ApplicationActive);
  ASSERT_TRUE(settles());
  EXPECT_EQ(importer_->calls.size(), 1);
}

TEST_F(AppShellImportTest, LaunchLocationListenerAndResumeTogetherImportOnce) {
  seed();
  startShell(fileUri(wav_));  // the router starts at the file and stashes it one turn later
  viewModel_->shown();
  viewModel_->applicationStateChanged(Qt::ApplicationActive);
  ASSERT_TRUE(waitUntil([&] { return !importer_->calls.isEmpty(); }));
  ASSERT_TRUE(settles());

  viewModel_->applicationStateChanged(Qt::ApplicationActive);
  ASSERT_TRUE(settles());
  EXPECT_EQ(importer_->calls.size(), 1) << importer_->calls.join('\n').toStdString();
  EXPECT_EQ(snacks_->shown().size(), 1);
  EXPECT_EQ(pending(), std::nullopt);
}

TEST_F(AppShellImportTest, ALaunchFileTheRouterDidNotSeeBecomesPending) {
  seed();
  startShell();
  const QString canonical = QFileInfo(wav_).canonicalFilePath();
  Gate gate;
  importer_->gate = &gate;  // hold the import so the pending cell can be inspected

  viewModel_->captureLaunchFile(QStringLiteral("/"));
  EXPECT_EQ(pending(), std::nullopt);
  viewModel_->captureLaunchFile(fileUri(tempPath(QStringLiteral("gone.wav"))));
  EXPECT_EQ(pending(), std::nullopt);
  viewModel_->captureLaunchFile(fileUri(tempPath()));  // a folder is not a file to import
  EXPECT_EQ(pending(), std::nullopt);

  viewModel_->captureLaunchFile(fileUri(wav_));
  ASSERT_EQ(importer_->calls.size(), 1);  // the listener started the import, which cleared the cell
  EXPECT_EQ(importer_->calls.at(0), QStringLiteral("Lecture 3.wav <- ") + canonical);
  EXPECT_EQ(pending(), std::nullopt);
  gate.open();
  ASSERT_TRUE(settles());
  EXPECT_EQ(snacks_->shown().size(), 1);
}

TEST_F(AppShellImportTest, APathArrivingDuringAnImportIsImportedOnceOnTheNextResume) {
  seed();
  startShell();
  Gate gate;
  importer_->gate = &gate;
  const QString second = tempPath(QStringLiteral("Second.wav"));
  ASSERT_TRUE(writeBytes(second, wavBytes(pcmPattern(8000))));

  viewModel_->onRouteLocationPushed(fileUri(wav_));
  ASSERT_TRUE(viewModel_->importing());
  setPending(second);  // the router stashes another file meanwhile
  EXPECT_EQ(pending(), second);
  gate.open();
  ASSERT_TRUE(settles());
  EXPECT_EQ(importer_->calls.size(), 1);
  EXPECT_EQ(pending(), second);

  viewModel_->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_EQ(importer_->calls.size(), 1);
  viewModel_->applicationStateChanged(Qt::ApplicationActive);
  ASSERT_TRUE(settles());
  viewModel_->applicationStateChanged(Qt::ApplicationActive);
  ASSERT_TRUE(settles());
  ASSERT_EQ(importer_->calls.size(), 2);
  EXPECT_EQ(importer_->calls.at(1), QStringLiteral("Second.wav <- ") + second);
  EXPECT_EQ(snacks_->shown().size(), 2);
}

TEST_F(AppShellImportTest, PushedLocationsOnlyImportExistingRegularFiles) {
  seed();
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
  EXPECT_TRUE(importer_->calls.isEmpty()) << importer_->calls.join('\n').toStdString();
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
