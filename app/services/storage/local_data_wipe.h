#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>

class AppDatabase;
class AiSettingsStore;
class PreferenceStore;

// Removes the user's local data on request: every database row, the recorded and imported audio, the
// stored course materials and exports, the AI keys, the ChatGPT session and every stored preference.
// Afterwards the database holds what a first run puts there (the seed data), so the running
// application can record and import at once without a restart.
class LocalDataWipe {
 public:
  LocalDataWipe(AppDatabase& database, std::shared_ptr<AiSettingsStore> aiSettings,
                std::shared_ptr<PreferenceStore> preferences);

  // In this order, each step awaited: all rows in one transaction (a failure removes nothing), the
  // file's free pages reclaimed, the data folders, each vendor's API key, the ChatGPT session, every
  // preference, then the seed data. A failure ends the wipe at its step and reaches the caller; what
  // earlier steps removed stays removed.
  QCoro::Task<void> wipeAll();

  // Deletes the data folders under `root`. When the root is the user's Documents folder (where older
  // versions kept their data, and where a run whose move failed still keeps it) only the files the
  // application named there go, and a folder only when it is empty afterwards. Throws when something
  // could not be deleted.
  static void deleteDataFolders(const QString& root, bool rootIsDocuments);

 private:
  AppDatabase& database_;
  std::shared_ptr<AiSettingsStore> aiSettings_;
  std::shared_ptr<PreferenceStore> preferences_;
};
