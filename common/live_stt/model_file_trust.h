#pragma once

// Which model files in a model root that other accounts of the computer can write may be used: a file is
// used only when no other ordinary account can change it or anything that leads to it. The file and every
// folder from the top of the file system down to it must be owned by this account or by the system's
// administrators (root; on Windows SYSTEM, Administrators, TrustedInstaller) and writable by no one else.
// A folder others may add entries to counts when they cannot rename or remove what is not theirs (a
// sticky folder on Unix; on Windows a folder whose access list lets others add files and folders but not
// delete them). Between the check and the end of a load nobody but this account or an administrator can
// then rename a folder above the file, swap the file or rewrite it.
//
// Shared by the application and the recogniser worker (Qt Core only; the Windows walk itself is Qt-free,
// model_file_trust_win32.h). Every call is blocking and small:
// a few opens and status calls, nothing is read.

#include "live_stt/model_file_rule.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace model_trust {

// The rule on one object, and the walk's verdicts: live_stt/model_file_rule.h.

struct PathCheck {
  Verdict verdict = Verdict::cannotCheck;
  QString where;  // the object that failed the rule, or could not be checked
  Breach breach = Breach::none;
  bool ownedByAdministrators = false;  // of a trusted file: every object on the way is the administrators'
};

// A model file opened for reading, held open until the object goes: on Windows with a share mode that
// lets nobody write, rename or delete it meanwhile. The one reader of model files: the download's check
// of its own file, the check of a set, and the recogniser's loads go through it.
class ModelFileReader {
 public:
  ModelFileReader() = default;
  ~ModelFileReader();
  ModelFileReader(ModelFileReader&& other) noexcept;
  ModelFileReader& operator=(ModelFileReader&& other) noexcept;
  ModelFileReader(const ModelFileReader&) = delete;
  ModelFileReader& operator=(const ModelFileReader&) = delete;

  // Opens the regular file at `path` (a link in its place is not followed, a FIFO never waited for).
  // With `trustedPath`, also walks the path from the top of the file system and opens only a file that
  // meets the rule (`check` says what was found). Without it, `check` is only trusted or missing or
  // cannotCheck (what was opened is not a regular file, or the open failed).
  static ModelFileReader open(const QString& path, bool trustedPath, PathCheck* check = nullptr);
#if defined(Q_OS_WIN)
  // This account's downloaded file at `path`, held with delete access as well (still shared for reading
  // only), so that it takes its name or is removed through this very handle:
  // live_stt/model_file_placement_win32.h. Only a regular file with no other name whose owner and access
  // list meet the rule on their own is opened.
  static ModelFileReader openToPlace(const QString& path);
  void* nativeHandle() const { return handle_; }
#endif

  bool isOpen() const;
  FileIdentity identity() const { return identity_; }
  qint64 size() const { return size_; }
  // Status-change time (Windows: the change time): moves with every write, rename or change of mode.
  qint64 changedNs() const { return changedNs_; }
  // Reads from the current position; -1 on failure, 0 at the end.
  qint64 read(char* buffer, qint64 most);
  // Back to the start of the file.
  bool rewind();
  // The descriptor on Unix (-1 when closed); -1 on Windows.
  int descriptor() const;

 private:
  void close();
#if defined(Q_OS_WIN)
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
  FileIdentity identity_;
  qint64 size_ = 0;
  qint64 changedNs_ = 0;
};

// Walks `path` from the top of the file system to its end and checks every object on the way against
// the rule; the last object may be a folder or a file. Missing: the first object that does not exist.
PathCheck checkPath(const QString& path);

#if !defined(Q_OS_WIN)
// Opens the folder at `path` for working inside it by descriptor (openat, mkdirat, renameat, unlinkat)
// after the same walk as checkPath: every object from the top of the file system down to it, the folder
// included, opened without following a link and meeting the rule. The descriptor (O_DIRECTORY, the
// caller closes it), or -1 with `check` saying why (a link or a file in its place is notPlain).
int openFolderMeetingRule(const QString& path, PathCheck& check);
#endif

// Opens every file of `files` with the rule (ModelFileReader::open) into `held`, which keeps them open
// until the caller lets them go; empty: all met it, else why the first did not.
QString holdTrustedFiles(const std::vector<QString>& files, std::vector<ModelFileReader>& held);

// The name of this account's own folder in a shared model root: "user-<uid>" on Unix, "user-<SID>" on
// Windows (ASCII either way); empty when the system does not tell.
QString accountFolderName();

}  // namespace model_trust
