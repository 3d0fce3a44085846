#include "services/storage/local_data_wipe.h"

#include "core/log_categories.h"
#include "data/app_database.h"
#include "data/database_seed.h"
#include "platform/preference_store.h"
#include "services/ai/ai_settings_store.h"
#include "services/storage/app_data_dir.h"

#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent>

#include <ranges>
#include <stdexcept>

namespace {

// A data folder and the names the application gives what it puts there: its files, or (for course
// materials) its subfolders, one per course id, whose files are named by a UUID and their format.
struct DataFolder {
  QString name;
  QRegularExpression ownFile;
  QRegularExpression ownSubfolder;  // empty: the own files lie in the folder itself
};

const std::vector<DataFolder>& dataFolders() {
  static const std::vector<DataFolder> folders = [] {
    std::vector<DataFolder> all;
    for (const OwnedFolder& audio : AppDataDir::ownedAudioFolders()) all.push_back({audio.name, audio.pattern, {}});
    all.push_back({QStringLiteral("course_books"),
                   QRegularExpression(QStringLiteral(
                       "^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.[A-Za-z0-9]+$")),
                   QRegularExpression(QStringLiteral("^[0-9]+$"))});
    all.push_back({QStringLiteral("exports"), QRegularExpression(QStringLiteral("^recording_[0-9]+(\\.[^.]+)?$")), {}});
    return all;
  }();
  return folders;
}

[[noreturn]] void cannotDelete(const QString& path) {
  throw std::runtime_error(QStringLiteral("could not delete %1").arg(QDir::toNativeSeparators(path)).toStdString());
}

void removeIfPresent(const QString& path) {
  if (!QFile::remove(path) && QFileInfo::exists(path)) cannotDelete(path);
}

// Deletes the files of `folder` (not of its subfolders) whose names match.
void removeOwnFiles(const QString& folder, const QRegularExpression& pattern) {
  const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& file : files) {
    if (pattern.match(file.fileName()).hasMatch()) removeIfPresent(file.absoluteFilePath());
  }
}

// Removes the folder only when nothing is left in it.
void removeIfEmpty(const QString& folder) { QDir().rmdir(folder); }

}  // namespace

LocalDataWipe::LocalDataWipe(AppDatabase& database, std::shared_ptr<AiSettingsStore> aiSettings,
                             std::shared_ptr<PreferenceStore> preferences)
    : database_(database), aiSettings_(std::move(aiSettings)), preferences_(std::move(preferences)) {}

void LocalDataWipe::deleteDataFolders(const QString& root, bool rootIsDocuments) {
  for (const DataFolder& folder : dataFolders()) {
    const QString path = QDir(root).filePath(folder.name);
    if (!QFileInfo(path).isDir()) continue;
    if (!rootIsDocuments) {
      if (!QDir(path).removeRecursively()) cannotDelete(path);
      continue;
    }
    if (folder.ownSubfolder.pattern().isEmpty()) {
      removeOwnFiles(path, folder.ownFile);
    } else {
      const QFileInfoList subfolders = QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
      for (const QFileInfo& subfolder : subfolders) {
        if (!folder.ownSubfolder.match(subfolder.fileName()).hasMatch()) continue;
        removeOwnFiles(subfolder.absoluteFilePath(), folder.ownFile);
        removeIfEmpty(subfolder.absoluteFilePath());
      }
    }
    removeIfEmpty(path);
  }
}

QCoro::Task<void> LocalDataWipe::wipeAll() {
  // 1. Every row, in the reverse of the table order, as one transaction.
  auto deleteRows = [](AppDatabase& tx) -> QCoro::Task<void> {
    std::vector<TableBase*> tables = tx.allTables();
    for (TableBase* table : std::views::reverse(tables)) co_await table->deleteAll();
  };
  co_await database_.transaction(deleteRows);

  // Deleted rows stay readable in the file's free pages until they are overwritten: rewrite the file.
  try {
    co_await database_.customStatement(QStringLiteral("VACUUM"));
  } catch (const std::exception& error) {
    qCWarning(lcDb).noquote() << QStringLiteral("[db] vacuum after the wipe failed: ") +
                                     QString::fromUtf8(error.what());
  }

  // 2. The data folders.
  const QString root = co_await AppDataDir::path();
  const bool rootIsDocuments = QDir::cleanPath(root) == QDir::cleanPath(AppDataDir::platformFolders().documents);
  auto deleting = QtConcurrent::run([root, rootIsDocuments]() -> QString {
    try {
      deleteDataFolders(root, rootIsDocuments);
      return {};
    } catch (const std::exception& error) {
      return QString::fromUtf8(error.what());
    }
  });
  const QString failure = co_await std::move(deleting);
  if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());

  // 3. Each vendor's API key, 4. the ChatGPT session.
  const QString noKey;
  for (const AiVendor vendor : kAllAiVendors) co_await aiSettings_->saveApiKey(vendor, noKey);
  co_await aiSettings_->clearChatGptSession();

  // 5. Every preference.
  preferences_->clear();

  // The state a first run would find: the seed data, so recording and importing work at once.
  co_await seedDatabase(database_);
}
