#pragma once

#include "platform/settings/system_settings_launcher.h"

namespace test_support {

// A settings launcher that counts the times the sound settings were opened; `available` says whether
// the system has them.
class RecordingSettingsLauncher final : public SystemSettingsLauncher {
 public:
  bool canOpenSoundSettings() const override { return available; }
  bool openSoundSettings() override {
    if (!available) return false;
    ++opened;
    return true;
  }

  bool available = true;
  int opened = 0;
};

}  // namespace test_support
