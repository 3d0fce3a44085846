#pragma once

// Model files in a model root that other accounts of the computer can write (ProgramData): what of them
// may be used (the rule of live_stt/model_file_trust.h), the digest of a file read through the one
// reader of model files (model_trust::ModelFileReader), and the open of the files a download writes.
//
// Every function here is blocking: run it on a worker thread.

#include "services/speech/live_stt_model.h"

#include "live_stt/model_file_trust.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What the system tells of a file without reading it (a link looked at as itself).
struct LiveSttFileStamp {
  quint32 owner = 0;            // the account that owns the file
  bool plainFile = false;       // a regular file (not a link, a FIFO, a folder, a device)
  bool othersMayWrite = false;  // its group or everyone may write it
};

// The stamp of what has the name `path`, or none when nothing has it.
std::optional<LiveSttFileStamp> liveSttFileStamp(const QString& path);
// Whether the file is owned by the account this process runs as.
bool liveSttOwnedHere(const LiveSttFileStamp& stamp);

// Opens `path` for writing the way the folder's lock file is opened (ProcessLockFile): a link in its
// place is not followed and a FIFO is opened without waiting; what is opened must be a regular file with
// one link (a hard link another account planted to one of this account's files is never written through),
// else the call fails (EINVAL, EMLINK) before anything is written. O_TRUNC truncates only after those
// checks. With `create`, a missing file is made: with `forcedMode` whatever the umask (a file of this
// account's that has another mode gets it too, through the descriptor), or as the umask says when that
// is negative. A file descriptor, or -1 with errno set. POSIX flags (O_WRONLY, O_RDWR, O_TRUNC, O_APPEND).
int liveSttOpenPlainFile(const QString& path, int flags, bool create = false, int forcedMode = -1);

// The SHA-256 (lower-case hexadecimal) of what `reader` holds, read from its start; empty when it cannot
// be read.
QByteArray liveSttSha256Of(model_trust::ModelFileReader& reader);

// Whether the file `reader` holds has the SHA-256 `sha256`. A file of the administrators' (or of another
// place this account did not download into itself) is hashed once per process: the answer is kept by the
// file's identity, size and status-change time.
bool liveSttDigestMatches(model_trust::ModelFileReader& reader, const QByteArray& sha256);

// How many model files this process has hashed (what the checks cost; for tests and benchmarks).
int liveSttFilesHashed();

// In a model root other accounts can write: this account's own folder of models, "<root>/<account>"
// (model_trust::accountFolderName), or empty when the system does not name the account.
QString liveSttAccountFolder(const QString& root);

// Makes this account's own folder under `root` when it is missing: the root (and the folders above it
// that are missing) every user's and sticky, so that each account can make its own folder there, and the
// account's folder owner-only. Then checks it against the rule: none when it meets it, else the failure
// to show (cause `untrustedFolder` or `cannotCheck`, naming the folder to mend). Blocking, small.
std::optional<LiveSttDownloadError> liveSttPrepareAccountFolder(const QString& root);

// The failure for a model file or folder that does not meet the rule (`check`): what the student is told.
LiveSttDownloadError liveSttTrustFailure(const model_trust::PathCheck& check);

// A single model file "<folder>/<file>" in a model root other accounts can write (the level meter's voice
// detector, the speaker model): what of it may be loaded, and where this account's own copy goes.
struct LiveSttSharedFileChoice {
  std::optional<QString> usable;                // the file to load, when one may be
  QString ownTarget;                            // this account's own copy, where a download puts it
  std::optional<LiveSttDownloadError> failure;  // no own copy can be kept: why (an administrator must act)
};

// The root's copy ("<root>/<folder>/<file>") when it meets the rule and has `sha256` (and `bytes`, when
// not 0), else this account's own copy ("<account folder>/<folder>/<file>") on the same terms; each
// file is hashed once per process. The own folder is made (liveSttPrepareAccountFolder) when no copy may
// be used. Blocking: reads a file the process has not checked.
LiveSttSharedFileChoice liveSttChooseSharedFile(const QString& root, const QString& folder, const QString& file,
                                                qint64 bytes, const QByteArray& sha256);
