#pragma once

// Port to the operating system's settings: opens the page where the user allows the microphone and
// chooses the input device.

class SystemSettingsLauncher {
 public:
  virtual ~SystemSettingsLauncher() = default;

  // Whether this system has a settings program that shows the sound settings.
  virtual bool canOpenSoundSettings() const = 0;
  // Opens the sound settings; true when the settings program was started.
  virtual bool openSoundSettings() = 0;
};
