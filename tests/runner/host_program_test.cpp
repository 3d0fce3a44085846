// Starts the real host program. Under Xvfb it must open the "Tallowin" window at (10, 10) with
// 1280 x 720 logical units showing the page background; with a missing or unusable application library
// it must end with exit code 1; a second copy on the same data says so in the user's language and leaves
// the data alone.

#include "l10n/app_localizations_delegate.h"

#include "support/await.h"
#include "support/read_only_mount.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLockFile>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

using test_support::buildDir;
using test_support::ReadOnlyMount;
using test_support::TempDirTest;
using test_support::waitUntil;

namespace {

QString penwickPath() { return buildDir() + QStringLiteral("/penwick"); }

struct FoundWindow {
  QRect geometry;
};

// Finds the top-level window titled "Tallowin" whose class is the host's, from xwininfo's tree listing:
//   0x400007 "Tallowin": ("penwick" "penwick")  1280x720+10+10  +10+10
std::optional<FoundWindow> findHostWindow() {
  QProcess xwininfo;
  xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
  if (!xwininfo.waitForFinished(5000)) return std::nullopt;
  static const QRegularExpression line(
      QStringLiteral(R"re("Tallowin": \("penwick" "[^"]*"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))re"));
  const auto match = line.match(QString::fromUtf8(xwininfo.readAllStandardOutput()));
  if (!match.hasMatch()) return std::nullopt;
  return FoundWindow{QRect(match.captured(3).toInt(), match.captured(4).toInt(), match.captured(1).toInt(),
                           match.captured(2).toInt())};
}

// The folders of a user of its own: the host's data root, Documents and settings lie in `root`.
QProcessEnvironment userUnder(const QString& root) {
  QProcessEnvironment env;
  env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
  return env;
}

class RunningHost {
 public:
  // `user` holds variables that replace the test's own (the folders of the user the host runs for).
  explicit RunningHost(const QProcessEnvironment& user, QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels) {
    process_.setProcessChannelMode(channels);
    // The host itself runs on the X server only (the test process may fall back to offscreen).
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(user);
    process_.setProcessEnvironment(env);
    process_.start(penwickPath(), {});
  }
  ~RunningHost() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(5000)) process_.kill();
      process_.waitForFinished(2000);
    }
  }
  QProcess& process() { return process_; }

  // Reads the host's error output until it holds `line` (or 20 s have passed); returns all it read.
  QString errorsUntil(const QString& line) {
    QString errors;
    waitUntil(
        [&] {
          errors += QString::fromUtf8(process_.readAllStandardError());
          return errors.contains(line);
        },
        std::chrono::seconds(20));
    return errors;
  }

 private:
  QProcess process_;
};

}  // namespace

TEST(HostProgram, OpensTheTallowinWindowWithThePageBackground) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    GTEST_SKIP() << "needs an X server (run through ./test.sh)";
  }
  QTemporaryDir user;
  ASSERT_TRUE(user.isValid());
  RunningHost host(userUnder(user.path()));
  ASSERT_TRUE(host.process().waitForStarted(5000));

  std::optional<FoundWindow> window;
  ASSERT_TRUE(waitUntil([&] { return (window = findHostWindow()).has_value(); }, std::chrono::seconds(20)))
      << "no window titled Tallowin appeared";
  const qreal dpr = QGuiApplication::primaryScreen()->devicePixelRatio();
  EXPECT_EQ(window->geometry.topLeft(), QPoint(10, 10) * dpr);
  EXPECT_EQ(window->geometry.size(), QSize(1280, 720) * dpr);

  // The first frames may still be on their way: wait for the page background at a point away from
  // the centred content, then keep the shot for a human look.
  QScreen* screen = QGuiApplication::primaryScreen();
  const QPoint probe(20, 360);
  QImage shot;
  const bool painted = waitUntil(
      [&] {
        shot = screen->grabWindow(0, window->geometry.x(), window->geometry.y(), window->geometry.width(),
                                  window->geometry.height())
                   .toImage();
        return !shot.isNull() && (shot.pixel(probe) & 0xFFFFFF) == 0xF7F5F0;
      },
      std::chrono::seconds(20));
  const QString shotPath = buildDir() + QStringLiteral("/screenshots/penwick-window.png");
  QDir().mkpath(buildDir() + QStringLiteral("/screenshots"));
  shot.save(shotPath);
  ASSERT_TRUE(painted) << "pixel was " << std::hex << (shot.isNull() ? 0u : (shot.pixel(probe) & 0xFFFFFF));
  EXPECT_EQ(host.process().state(), QProcess::Running);
}

// The language a second copy speaks in: the one chosen in the settings, else the platform's.
struct SecondCopyLanguage {
  const char* name;
  const char* chosenTag;       // the stored interface language; none when empty
  const char* platformLocale;  // LC_ALL of the copy
  const char* expectedTable;   // the language of the notice
};

void PrintTo(const SecondCopyLanguage& language, std::ostream* out) { *out << language.name; }

class HostProgramSecondCopy : public ::testing::TestWithParam<SecondCopyLanguage> {};

TEST_P(HostProgramSecondCopy, SaysSoInTheChosenLanguageAndLeavesTheDataAlone) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    GTEST_SKIP() << "needs an X server (run through ./test.sh)";
  }
  const SecondCopyLanguage& language = GetParam();
  QTemporaryDir user;
  ASSERT_TRUE(user.isValid());
  // Data an older version left in Documents: the first start of a copy that runs alone moves it.
  const QString legacy = user.path() + QStringLiteral("/home/Documents/penwick.sqlite");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(legacy).absolutePath()));
  {
    QFile file(legacy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old data");
  }
  // The settings the first copy keeps, with the chosen interface language.
  const QString settings = user.path() + QStringLiteral("/config/Tallowin/preferences.json");
  if (*language.chosenTag != '\0') {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).absolutePath()));
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(R"({"app_locale": "%1"})").arg(QLatin1String(language.chosenTag)).toUtf8());
  }
  const QByteArray settingsBefore = [&] {
    QFile file(settings);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  // The first copy holds the data root.
  const QString support = user.path() + QStringLiteral("/data/Tallowin");
  ASSERT_TRUE(QDir().mkpath(support));
  QLockFile first(support + QStringLiteral("/penwick.lock"));
  ASSERT_TRUE(first.tryLock(0));

  QProcessEnvironment env = userUnder(user.path());
  env.insert(QStringLiteral("LC_ALL"), QLatin1String(language.platformLocale));
  RunningHost host(env, QProcess::SeparateChannels);
  ASSERT_TRUE(host.process().waitForStarted(5000));
  const QString line = lookupAppLocalizations(AppLocale(QLatin1String(language.expectedTable)))
                           .appAlreadyRunning(QStringLiteral("Tallowin"));
  const QString errors = host.errorsUntil(line);
  ASSERT_TRUE(errors.contains(line)) << errors.toStdString();
  EXPECT_EQ(errors.count(line), 1);
  ASSERT_TRUE(waitUntil([&] { return findHostWindow().has_value(); }, std::chrono::seconds(20)));
  EXPECT_EQ(host.process().state(), QProcess::Running);
  // Nothing was moved, no database was made and the settings are as they were.
  QFile kept(legacy);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "old data");
  EXPECT_FALSE(QFileInfo::exists(support + QStringLiteral("/penwick.sqlite")));
  QFile settingsAfter(settings);
  EXPECT_EQ(settingsAfter.open(QIODevice::ReadOnly) ? settingsAfter.readAll() : QByteArray(), settingsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, HostProgramSecondCopy,
    ::testing::Values(SecondCopyLanguage{"PlatformEnglish", "", "C", "en"},
                      SecondCopyLanguage{"PlatformJapanese", "", "ja_JP.UTF-8", "ja"},
                      SecondCopyLanguage{"ChosenGermanOverPlatformJapanese", "de", "ja_JP.UTF-8", "de"}),
    [](const ::testing::TestParamInfo<SecondCopyLanguage>& info) { return std::string(info.param.name); });

// A data folder on a read-only mount: the window names the folder and does not say that another copy
// runs; nothing is written there.
TEST(HostProgram, AReadOnlyDataFolderIsNamedAndNotTakenForAnotherCopy) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    GTEST_SKIP() << "needs an X server (run through ./test.sh)";
  }
  QTemporaryDir user;
  ASSERT_TRUE(user.isValid());
  const QString support = user.path() + QStringLiteral("/data/Tallowin");
  ReadOnlyMount readOnly(support);
  if (!readOnly.mounted()) GTEST_SKIP() << "no right to mount a read-only folder here";

  RunningHost host(userUnder(user.path()), QProcess::SeparateChannels);
  ASSERT_TRUE(host.process().waitForStarted(5000));
  const AppLocalizations& english = lookupAppLocalizations(AppLocale(QStringLiteral("en")));
  const QString line = english.appDataFolderNotWritable(QStringLiteral("Tallowin"), support);
  const QString errors = host.errorsUntil(line);
  ASSERT_TRUE(errors.contains(line)) << errors.toStdString();
  EXPECT_FALSE(errors.contains(english.appAlreadyRunning(QStringLiteral("Tallowin"))));
  std::optional<FoundWindow> window;
  ASSERT_TRUE(waitUntil([&] { return (window = findHostWindow()).has_value(); }, std::chrono::seconds(20)));
  EXPECT_EQ(host.process().state(), QProcess::Running);
  EXPECT_TRUE(QDir(support).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

  // The notice's window for a human look.
  QImage shot;
  waitUntil(
      [&] {
        shot = QGuiApplication::primaryScreen()
                   ->grabWindow(0, window->geometry.x(), window->geometry.y(), window->geometry.width(),
                                window->geometry.height())
                   .toImage();
        return !shot.isNull() && (shot.pixel(20, 20) & 0xFFFFFF) == 0xF7F5F0;
      },
      std::chrono::seconds(10));
  QDir().mkpath(buildDir() + QStringLiteral("/screenshots"));
  shot.save(buildDir() + QStringLiteral("/screenshots/penwick-read-only-data-folder.png"));
}

struct BrokenInstall {
  const char* name;
  // Prepares <dir>/data; returns false when the setup itself failed.
  std::function<bool(const QString& dataDir)> prepare;
  const char* expectedStderr;
};

void PrintTo(const BrokenInstall& install, std::ostream* out) { *out << install.name; }

class HostProgramBrokenInstall : public TempDirTest, public ::testing::WithParamInterface<BrokenInstall> {};

TEST_P(HostProgramBrokenInstall, EndsWithExitCodeOne) {
  const QString dir = tempPath();
  ASSERT_TRUE(QFile::copy(penwickPath(), dir + QStringLiteral("/penwick")));
  QFile::setPermissions(dir + QStringLiteral("/penwick"),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("data")));
  ASSERT_TRUE(GetParam().prepare(dir + QStringLiteral("/data")));

  QProcess host;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  host.setProcessEnvironment(env);
  host.start(dir + QStringLiteral("/penwick"), {});
  ASSERT_TRUE(host.waitForFinished(20000)) << "host kept running";
  EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(host.exitCode(), 1);
  const QString errors = QString::fromUtf8(host.readAllStandardError());
  EXPECT_TRUE(errors.contains(QString::fromUtf8(GetParam().expectedStderr))) << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Installs, HostProgramBrokenInstall,
    ::testing::Values(
        BrokenInstall{"MissingLibrary", [](const QString&) { return true; },
                      "application library not found: "},
        BrokenInstall{"NotALibrary",
                      [](const QString& data) {
                        QFile file(data + QStringLiteral("/app.so"));
                        return file.open(QIODevice::WriteOnly) && file.write("not a shared object") > 0;
                      },
                      "cannot load "},
        BrokenInstall{"LibraryWithoutEntry",
                      [](const QString& data) {
                        // A real shared object that lacks the application's entry function.
                        return QFile::copy(buildDir() + QStringLiteral("/data/assets/sherpa-onnx/libonnxruntime.so"),
                                           data + QStringLiteral("/app.so"));
                      },
                      "has no entry penwick_app_main"}),
    [](const auto& info) { return std::string(info.param.name); });
