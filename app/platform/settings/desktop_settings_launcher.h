#pragma once

// The settings launcher on Linux desktops: starts the desktop's own settings program on its sound page
// (GNOME's "gnome-control-center sound", Plasma's "systemsettings kcm_pulseaudio"). The program is
// looked up on the PATH and started directly with its arguments, never through a shell. The one that
// belongs to the running desktop (XDG_CURRENT_DESKTOP) comes first; otherwise the first one found.

#include "platform/settings/system_settings_launcher.h"

#include <QString>
#include <QStringList>

#include <optional>

class DesktopSettingsLauncher final : public SystemSettingsLauncher {
 public:
  // `currentDesktop`: the value of XDG_CURRENT_DESKTOP, a colon-separated list of names.
  explicit DesktopSettingsLauncher(QString currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP"));

  bool canOpenSoundSettings() const override;
  bool openSoundSettings() override;

 private:
  // The program to start: its full path and the arguments that open its sound page.
  struct Command {
    QString path;
    QStringList arguments;
  };
  std::optional<Command> soundSettingsCommand() const;

  QStringList desktops_;
};
