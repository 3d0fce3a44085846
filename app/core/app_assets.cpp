/*
 * Locates shipped files from where the loaded library lies, not from the host program's path.
 */
#include "core/app_assets.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace AppAssets {

namespace {

// Any address inside this library tells the loader which module it belongs to.
void anchor() {}

QString libraryPath() {
#ifdef Q_OS_WIN
  HMODULE module = nullptr;
  // The address stands in for a module name, and the reference count stays as it was, so no
  // FreeLibrary is owed.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&anchor), &module)) {
    return {};
  }
  wchar_t buffer[32768];
  const DWORD length = GetModuleFileNameW(module, buffer, DWORD(std::size(buffer)));
  return length == 0 ? QString() : QString::fromWCharArray(buffer, int(length));
#else
  Dl_info info{};
  // dladdr reports failure as 0, not as a negative value.
  if (dladdr(reinterpret_cast<void*>(&anchor), &info) == 0 || info.dli_fname == nullptr) return {};
  return QFile::decodeName(info.dli_fname);
#endif
}

}  // namespace

QString dataDir() {
  // Looked up once, on the first call, and kept for the rest of the process.
  static const QString dir = QFileInfo(libraryPath()).absolutePath();
  return dir;
}

QString path(const QString& relative) {
  return QDir(dataDir()).filePath(QStringLiteral("assets/") + relative);
}

}  // namespace AppAssets
