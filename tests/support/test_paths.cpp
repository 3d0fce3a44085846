/*
 * Resolves the build and source trees from macros fixed at compile time, and creates the artifact
 * and screenshot folders under the build tree on demand.
 */
#include "support/test_paths.h"

#include <QImage>
#include <QQuickWindow>

namespace test_support {

QString buildDir() { return QStringLiteral(TALLOWIN_BUILD_DIR); }

QString sourceDir() { return QStringLiteral(TALLOWIN_SOURCE_DIR); }

QString artifactDir(const QString& suite) {
  const QString path = buildDir() + QStringLiteral("/test-artifacts/") + suite;
  QDir().mkpath(path);
  return path;
}

QString saveScreenshot(QQuickWindow& window, const QString& name) {
  const QString folder = buildDir() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
  const QImage image = window.grabWindow();
  // ADD_FAILURE marks the test failed without ending it, so the path is returned even when no
  // image was saved.
  if (image.isNull() || !image.save(path)) {
    ADD_FAILURE() << "screenshot " << name.toStdString() << " could not be saved";
  }
  return path;
}

}  // namespace test_support
