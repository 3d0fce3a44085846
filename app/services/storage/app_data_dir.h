#pragma once

#include "data/app_database.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QString>

#include <array>
#include <functional>
#include <optional>

// The two folders the platform gives the data root: the user's Documents folder (where older versions
// kept their data) and the application's own data folder.
struct PlatformFolders {
  QString documents;
  QString support;
};

// A folder of the data root whose files the application names, with the pattern of those base names.
struct OwnedFolder {
  QString name;
  QRegularExpression pattern;
};

// The data root (database, "recordings", "uploads", "course_books", "exports") and the model root.
// The first use of the data root in a run moves data left in the Documents folder into the
// application's data folder, once and for all; when that move fails the run keeps Documents as its root.
class AppDataDir {
 public:
  static inline const QString& kDatabaseFileName = AppDatabase::kFileName;

  // The data root. The first call starts the resolution (with the move of old data) and keeps it; every
  // later call, also one made while the first still runs, yields that same result or failure.
  static QCoro::Task<QString> path();

  // What became of the lock of the data root: taken (or there is no data root to share), held by another
  // copy of the application, or not to be had because the application's data folder cannot be made or
  // written (a read-only disk or mount, a file in the folder's place, missing permissions).
  enum class RootLock { taken, heldByAnotherCopy, folderNotWritable };

  // Takes the lock file "penwick.lock" in the application's data folder and holds it until the process
  // ends. Taken before anything uses the data root, so that a second copy on the same data neither moves
  // data, opens the database nor records. A lock left by a copy that died is taken over. A lock file that
  // cannot be made counts as another copy's only when the folder takes a new file (a lock left by a dead
  // copy in a folder that has turned read-only cannot be taken over either, and is no other copy). Taken
  // as well when the platform gives no folders (then there is no data root to share).
  static RootLock lockDataRoot();

  // The data root when its resolution has finished, for callers that cannot wait.
  static std::optional<QString> resolvedPath();

  // Moves old data from `documents` into `support`; true when `support` is to be the data root.
  static QCoro::Task<bool> migrateLegacyData(QString documents, QString support);

  // "recordings" and "uploads", in this order, with the base names of the audio files the application
  // puts there (the files the move of old data takes, and those the local data wipe deletes).
  static const std::array<OwnedFolder, 2>& ownedAudioFolders();

  // The model root, computed afresh on each call (not created).
  static QCoro::Task<QString> modelRoot();

  // The rule of the model root: the support folder, unless its path has a character outside ASCII and
  // an ASCII ProgramData folder is given, in which case a folder of ours under ProgramData.
  static QString windowsModelRoot(const std::optional<QString>& programData, const QString& supportPath);

  // Whether `root` is the model root under ProgramData (the environment's), which every user of the
  // computer shares, rather than a user's own support folder.
  static bool isSharedModelRoot(const QString& root);

  // The platform's folders, or those a test set.
  static PlatformFolders platformFolders();

  // Test seams: where the platform folders come from (an empty function restores the platform's), and
  // forgetting the resolved data root (waits for a resolution that still runs) and releasing its lock.
  static void setFolderLookupForTesting(std::function<PlatformFolders()> lookup);
  static void resetForTesting();
};
