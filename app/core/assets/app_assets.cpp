#include "core/assets/app_assets.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace AppAssets {

QString libraryDir() {
  // Ask the dynamic loader which file holds this very function: that is app.so.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&libraryDir), &info) != 0 && info.dli_fname != nullptr) {
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
  }
  return {};
}

QString path(const QString& relative) {
  static const QString base = libraryDir() + QStringLiteral("/assets/");
  return base + relative;
}

}  // namespace AppAssets
