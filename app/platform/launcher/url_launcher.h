#pragma once

#include <QCoroTask>
#include <QUrl>

// Opens web addresses in the user's default browser.
class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;

  // True when the address was handed to the browser. Only http and https addresses are opened; any
  // other scheme (file, a custom handler, javascript, ...) gives false without reaching the system.
  virtual QCoro::Task<bool> launch(QUrl url) = 0;

  // Whether `url` may be opened at all: a valid http or https address with a host.
  static bool isLaunchable(const QUrl& url);
};
