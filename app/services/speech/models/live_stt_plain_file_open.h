#pragma once

// The open of the files a model download writes (its ".part" files and marks). Blocking.

#include <QString>

// Opens `path` for writing the way the folder's lock file is opened (ProcessLockFile): a link in its
// place is not followed and a FIFO is opened without waiting; what is opened must be a regular file with
// one link (a hard link another account planted to one of this account's files is never written through),
// else the call fails (EINVAL, EMLINK) before anything is written. O_TRUNC truncates only after those
// checks. With `create`, a missing file is made: with `forcedMode` whatever the umask (a file of this
// account's that has another mode gets it too, through the descriptor), or as the umask says when that
// is negative. A file descriptor, or -1 with errno set. POSIX flags (O_WRONLY, O_RDWR, O_TRUNC, O_APPEND).
int liveSttOpenPlainFile(const QString& path, int flags, bool create = false, int forcedMode = -1);
