/*
 * Registers two font files with Qt's application font database and keeps the combined result for
 * later calls.
 */
#include "shared/widgets/icon_fonts.h"

#include "core/log_categories.h"

#include <QDir>
#include <QFontDatabase>

namespace icon_fonts {

namespace {

bool addFont(const QString& path) {
  if (QFontDatabase::addApplicationFont(path) >= 0) return true;
  qCWarning(lcScreen).noquote() << "[screen] icon font not loaded:" << path;
  return false;
}

}  // namespace

bool install(const QString& fontsFolder) {
  static const bool installed = [&] {
    const QDir folder(fontsFolder);
    // Both loads run before their results are combined, so when the first fails the second is
    // still loaded and logs its own warning.
    const bool filled = addFont(folder.filePath(QStringLiteral("material-icons.woff")));
    const bool outlined = addFont(folder.filePath(QStringLiteral("material-icons-outlined.woff")));
    return filled && outlined;
  }();
  return installed;
}

}  // namespace icon_fonts
