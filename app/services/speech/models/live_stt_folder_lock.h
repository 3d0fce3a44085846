#pragma once

// The rules that keep downloads of one model folder apart and what they leave sound: the folder's lock
// ("<folder>.lock", a ProcessLockFile that every user of a shared model root can take once its holder has
// ended, however it ended), the wait of a second download in this process, the swap of a newly downloaded
// set into the installed one's place, and the settling of what a download cut off in its midst left.

#include "platform/files/process_lock_file.h"

#include <QHash>
#include <QPromise>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace live_stt_download {

// The downloads under way in this process, by model folder (folderKey). Two calls on one folder would
// write the same ".part" files, so a later call waits until the running one has ended and then finds its
// files in place.
QHash<QString, std::shared_ptr<QPromise<void>>>& downloadsByFolder();

// The key of an existing folder in downloadsByFolder.
QString folderKey(const QString& folder);

// Where a complete set's new download is made, and where the fallback of swapFolders moves the
// installed set aside for a moment.
QString stagingFolderOf(const QString& folder);
QString retiredFolderOf(const QString& folder);

// Reports a wait for another download of the same folder (LiveSttModel::ensure's onWaiting): begun once,
// and over when the object goes, however the wait ended.
class WaitReport {
 public:
  explicit WaitReport(std::function<void(bool)> onWaiting) : onWaiting_(std::move(onWaiting)) {}
  ~WaitReport() { end(); }
  WaitReport(const WaitReport&) = delete;
  WaitReport& operator=(const WaitReport&) = delete;
  void begin() {
    if (begun_) return;
    begun_ = true;
    if (onWaiting_) onWaiting_(true);
  }
  void end() {
    if (!begun_) return;
    begun_ = false;
    if (onWaiting_) onWaiting_(false);
  }

 private:
  std::function<void(bool)> onWaiting_;
  bool begun_ = false;
};

// Resumes after the pause between two looks at a folder another download holds.
QCoro::Task<void> pauseForLock();

// Takes the lock of `folder` ("<folder>.lock", made for `sharing`), waiting while another download (of
// another process, or of this one) holds it; `cancelled` ends the wait (LiveSttDownloadCancelled). Each
// try runs off the UI thread. Fails when no lock file can be made or opened there, with the cause
// `lockUnusable` (and the file named) when something this user cannot use has its name.
QCoro::Task<std::unique_ptr<ProcessLockFile>> lockFolder(std::shared_ptr<bool> cancelled, QString folder,
                                                         ProcessLockFile::Sharing sharing, WaitReport& waiting);

// Makes `folder` and the folders above it that are missing. Those made for ProcessLockFile::everyUser
// are readable and writable by every user whatever the umask, and sticky: each user may remove or rename
// only their own files there, so no account takes away or swaps a file another one checked and placed
// (each account downloads into ".part" files of its own, so the next user still finishes a download that
// another user began, with files of its own). `folder` itself gets that mode too when it is this
// account's and an older version made it without. For ownerOnly the folders above `folder` are made as
// the umask says and `folder` itself is this account's alone (0700, whatever the umask; one of this
// account's that others may write gets that mode too). Blocking, small.
bool makeModelFolder(const QString& folder, ProcessLockFile::Sharing sharing);

// Removes the model folder (or staging or set-aside folder) at `path`: the one way the application
// removes a model folder, in a shared model root and in the user's own alike. Its parent is opened once
// and everything below it is removed through descriptors held open from there (openat with O_NOFOLLOW and
// O_DIRECTORY, unlinkat), never by a path looked up again: a link (or junction) met anywhere, also one
// that took a folder's name after it was looked at, is removed as itself and never followed, so nothing
// outside the folder is ever emptied. Nothing on another file system (a mount inside) is entered. On
// Windows the tree is removed by handle without entering a reparse point. True when nothing of it is
// left. Blocking.
bool removeModelFolder(const QString& path);

// Test seam: called with the path of each folder removeModelFolder is about to open, after it was
// looked at and found to be a folder (to put something else in its place at that moment). Empty: none.
void setBeforeFolderOpenForTesting(std::function<void(const QString& path)> hook);

// Puts the set in `staging` in the place of the one in `folder` and removes the replaced one. Both are
// names in one parent folder, which is opened once: every rename is made relative to it (renameat), never
// through paths looked up again. On Linux the two folders are exchanged in one step; where the file system cannot do that, the installed set is
// moved aside ("<folder>.old"), the new one moved in and the old one removed; a failure of the second
// move puts the installed set back. False when nothing was changed. The caller holds the staging
// folder's lock, which also keeps other processes' settling away from "<folder>.old".
bool swapFolders(const QString& staging, const QString& folder);

// Clears what a replacement of the set in `folder` left when its process ended in its midst: the
// installed set moved aside without the new one in its place is put back, a replaced set still aside is
// removed, and so is the staging folder. All of it is left alone while a download of a live process (this
// one or another) holds the staging folder's lock: it may be writing there or swapping. A link in the
// place of either folder is removed as a link and never put in the set's place; the set moved aside is
// put back only where nothing has the set's name (never over something). A staging lock file that is
// missing is made for `sharing`. In a shared model root the caller settles only inside this account's own
// folder once it has met the rule (live_stt_own_folder.h). Blocking.
void settleFolder(const QString& folder, ProcessLockFile::Sharing sharing);

}  // namespace live_stt_download
