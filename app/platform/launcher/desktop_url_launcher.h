#pragma once

#include "platform/launcher/url_launcher.h"

// Opens addresses with QDesktopServices (xdg-open on Linux, the shell on Windows).
class DesktopUrlLauncher final : public UrlLauncher {
 public:
  QCoro::Task<bool> launch(QUrl url) override;
};
