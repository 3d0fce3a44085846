/*
 * Hands each query about the data root straight to AppDataDir, so the object keeps no state
 * itself.
 */
#include "services/storage/app_data_root.h"

#include "services/storage/app_data_dir.h"

QCoro::Task<QString> AppDataRoot::path() { return AppDataDir::path(); }

std::optional<QString> AppDataRoot::resolvedPath() const { return AppDataDir::resolvedPath(); }

QString AppDataRoot::documentsFolder() const { return AppDataDir::platformFolders().documents; }
