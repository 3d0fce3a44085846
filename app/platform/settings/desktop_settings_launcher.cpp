/*
 * Finds a known settings program on the PATH and starts it on its sound page. The desktop names
 * are split once, at construction, while each check or opening searches the PATH anew, so a
 * program installed or removed in between is noticed.
 */
#include "platform/settings/desktop_settings_launcher.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

// A settings program: the desktop it belongs to (as XDG_CURRENT_DESKTOP names it), its name on the PATH
// and the arguments that open its sound page.
struct SettingsProgram {
  const char* desktop;
  const char* name;
  const char* soundPage;
};

constexpr SettingsProgram kPrograms[] = {
    {"GNOME", "gnome-control-center", "sound"},
    {"KDE", "systemsettings", "kcm_pulseaudio"},
};

}  // namespace

DesktopSettingsLauncher::DesktopSettingsLauncher(QString currentDesktop)
    : desktops_(currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {}

std::optional<DesktopSettingsLauncher::Command> DesktopSettingsLauncher::soundSettingsCommand() const {
  std::optional<Command> first;
  for (const SettingsProgram& program : kPrograms) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program.name));
    if (path.isEmpty()) continue;
    Command command{path, {QString::fromLatin1(program.soundPage)}};
    // The running desktop's program wins even over one found earlier: with "KDE" and both
    // installed, gnome-control-center only waits in `first` and systemsettings is returned.
    if (desktops_.contains(QString::fromLatin1(program.desktop), Qt::CaseInsensitive)) return command;
    if (!first) first = std::move(command);
  }
  return first;
}

bool DesktopSettingsLauncher::canOpenSoundSettings() const { return soundSettingsCommand().has_value(); }

bool DesktopSettingsLauncher::openSoundSettings() {
  const std::optional<Command> command = soundSettingsCommand();
  if (!command) return false;
  return QProcess::startDetached(command->path, command->arguments);
}
