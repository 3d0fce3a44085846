// The Linux settings launcher over a PATH of stand-in settings programs (small scripts that write the
// arguments they were started with to a file): which program it starts for which desktop, with the
// arguments as one list item each, and what it answers when none is installed.

#include "platform/settings/desktop_settings_launcher.h"

#include "support/await.h"
#include "support/env_guard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

using test_support::waitUntil;

namespace {

class DesktopSettingsLauncherTest : public ::testing::Test {
 protected:
  // Installs a stand-in `name` in the PATH folder; when started it writes "<name>" and its arguments,
  // one a line, to "<name>.args".
  void install(const QString& name) {
    const QString path = bin.filePath(name);
    QFile script(path);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Only the shell's own commands and absolute paths: the PATH holds nothing but the stand-ins.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"${0##*/}\" \"$@\" > \"$0.args.tmp\"\n"
                                "/bin/mv \"$0.args.tmp\" \"$0.args\"\n")
                     .toUtf8());
    script.close();
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }

  // The lines a stand-in wrote, once it has run.
  std::optional<QStringList> startedWith(const QString& name) {
    QFile file(bin.filePath(name + QStringLiteral(".args")));
    if (!waitUntil([&] { return file.exists(); })) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  QTemporaryDir bin;
  std::optional<test_support::EnvGuard> path;

  void SetUp() override {
    ASSERT_TRUE(bin.isValid());
    path.emplace("PATH", QDir::toNativeSeparators(bin.path()).toUtf8());
  }
};

TEST_F(DesktopSettingsLauncherTest, StartsTheRunningDesktopsSettingsOnTheSoundPage) {
  struct Case {
    const char* desktop;
    QStringList installed;
    QStringList expected;  // the program started and its arguments
  };
  const Case cases[] = {
      {"GNOME", {"gnome-control-center", "systemsettings"}, {"gnome-control-center", "sound"}},
      {"ubuntu:GNOME", {"gnome-control-center", "systemsettings"}, {"gnome-control-center", "sound"}},
      {"KDE", {"gnome-control-center", "systemsettings"}, {"systemsettings", "kcm_pulseaudio"}},
      // Another desktop, or none named: the first program installed.
      {"XFCE", {"gnome-control-center", "systemsettings"}, {"gnome-control-center", "sound"}},
      {"", {"systemsettings"}, {"systemsettings", "kcm_pulseaudio"}},
      {"GNOME", {"systemsettings"}, {"systemsettings", "kcm_pulseaudio"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.desktop) + " " + c.installed.join(QLatin1Char(',')).toStdString());
    for (const QString& name : QDir(bin.path()).entryList(QDir::Files)) QFile::remove(bin.filePath(name));
    for (const QString& name : c.installed) install(name);
    DesktopSettingsLauncher launcher{QString::fromLatin1(c.desktop)};
    EXPECT_TRUE(launcher.canOpenSoundSettings());
    ASSERT_TRUE(launcher.openSoundSettings());
    EXPECT_EQ(startedWith(c.expected.first()), c.expected);
    for (const QString& name : c.installed) {
      if (name != c.expected.first()) {
        EXPECT_FALSE(QFile::exists(bin.filePath(name + QStringLiteral(".args"))));
      }
    }
  }
}

TEST_F(DesktopSettingsLauncherTest, WithoutASettingsProgramItCannotOpenAndStartsNothing) {
  // A file of the right name that is not executable does not count either.
  QFile notAProgram(bin.filePath(QStringLiteral("gnome-control-center")));
  ASSERT_TRUE(notAProgram.open(QIODevice::WriteOnly));
  notAProgram.close();
  ASSERT_TRUE(notAProgram.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
  DesktopSettingsLauncher launcher{QStringLiteral("GNOME")};
  EXPECT_FALSE(launcher.canOpenSoundSettings());
  EXPECT_FALSE(launcher.openSoundSettings());
}

}  // namespace
