/*
 * Checks an address before handing it to the desktop.
 */
#include "platform/launcher/desktop_url_launcher.h"

#include <QDesktopServices>

bool UrlLauncher::isLaunchable(const QUrl& url) {
  const QString scheme = url.scheme();
  return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QCoro::Task<bool> DesktopUrlLauncher::launch(QUrl url) {
  if (!isLaunchable(url)) co_return false;
  co_return QDesktopServices::openUrl(url);
}
