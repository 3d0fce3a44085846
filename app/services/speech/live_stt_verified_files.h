#pragma once

// The check of a model file in a model root that every user of the computer shares (ProgramData), where
// another account may put, change or swap files: a file is used only when its size and SHA-256 are the
// catalogue's, and what an account has checked is remembered in its own data folder by the file's
// identity, size and times, so that a recording's start hashes a file at most once per change.
//
// Every function here is blocking (it reads whole files): run it on a worker thread.

#include "services/speech/live_stt_model.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

// What the system tells of a file without reading it. Two stamps are the same file unchanged when their
// identity (device, inode), size, modification time and status-change time agree: the status-change time
// moves with every write, rename, chmod or time change and cannot be set back by anyone but the system's
// administrator, so a file changed and changed back does not pass for the one that was checked.
struct LiveSttFileStamp {
  quint64 device = 0;
  quint64 inode = 0;
  qint64 bytes = 0;
  qint64 modifiedNs = 0;
  qint64 changedNs = 0;
  quint32 owner = 0;            // the account that owns the file
  bool plainFile = false;       // a regular file (not a link, a FIFO, a folder, a device)
  bool othersMayWrite = false;  // its group or everyone may write it
  quint64 links = 0;            // hard links to it

  bool sameContentAs(const LiveSttFileStamp& other) const {
    return device == other.device && inode == other.inode && bytes == other.bytes && modifiedNs == other.modifiedNs &&
           changedNs == other.changedNs;
  }
};

// The stamp of what has the name `path` (a link looked at as itself), or none when nothing has it.
std::optional<LiveSttFileStamp> liveSttFileStamp(const QString& path);
// Whether the file is owned by the account this process runs as.
bool liveSttOwnedHere(const LiveSttFileStamp& stamp);

// Opens `path` the way the folder's lock file is opened (ProcessLockFile): a link in its place is not
// followed and a FIFO is opened without waiting; what is opened must be a regular file, else the call
// fails (EINVAL). With `create`, a missing file is made: with `forcedMode` whatever the umask (a file of
// this account's that has another mode gets it too), or as the umask says when that is negative. A file
// descriptor, or -1 with errno set. POSIX flags (O_RDONLY, O_WRONLY, O_RDWR, O_TRUNC, O_APPEND).
int liveSttOpenPlainFile(const QString& path, int flags, bool create = false, int forcedMode = -1);

// What one account has checked: the SHA-256 of files by their stamp, kept in a JSON file in that
// account's own data folder (never in the shared model root). Keyed by the file's identity, not its path,
// so a set checked in its staging folder and then swapped into place is not hashed again. Thread-safe.
class LiveSttVerifiedRecord {
 public:
  // The record kept in `file`; an empty path keeps it in memory only (this process).
  explicit LiveSttVerifiedRecord(QString file);
  // One record per file in this process, shared by every model of the account.
  static std::shared_ptr<LiveSttVerifiedRecord> at(const QString& file);

  // Whether the file of `stamp` was checked unchanged to have `sha256`.
  bool holds(const LiveSttFileStamp& stamp, const QByteArray& sha256);
  void remember(const LiveSttFileStamp& stamp, const QByteArray& sha256);
  // How many files were hashed through this record since it was made (what a check cost).
  int hashed() const;
  void noteHashed();

 private:
  void loadLocked();
  void saveLocked() const;

  QString file_;
  mutable QMutex mutex_;
  bool loaded_ = false;
  int hashed_ = 0;
  QHash<QString, QByteArray> entries_;  // the stamp's key → its SHA-256 (lower-case hexadecimal)
};

// How a file of a set in a shared model root stands against its catalogue entry.
enum class LiveSttFileCheck {
  verified,        // a regular file nobody but its owner may write, of the published size and SHA-256
  missing,         // nothing has the name
  notPlainFile,    // a link, a FIFO, a folder, a device
  othersMayWrite,  // a file its group or everyone may write: any account could change it afterwards
  differs,         // another size or SHA-256, or nothing published to check it against
  changedMeanwhile,  // it changed while it was hashed
};

struct LiveSttCheckedFile {
  LiveSttFileCheck check = LiveSttFileCheck::missing;
  LiveSttFileStamp stamp;  // when it exists
};

// Checks the file at `path` against `published`: what the record holds for its stamp is taken without
// reading it; otherwise it is opened (liveSttOpenPlainFile), hashed through that descriptor and checked
// to be the same file, unchanged, afterwards. A file found whole is remembered in the record.
LiveSttCheckedFile liveSttCheckFile(const QString& path, const std::optional<LiveSttPublishedFile>& published,
                                    LiveSttVerifiedRecord& record);

// The SHA-256 (lower-case hexadecimal) of what the open descriptor `fd` holds from its start; empty when
// it cannot be read.
QByteArray liveSttSha256OfDescriptor(int fd);
