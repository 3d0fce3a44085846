#pragma once

#include "core/app_error.h"

#include <QByteArray>
#include <QString>

// A copy that could not be written or put in place; the text is for the log, except the source's own
// "unreadable" text, which the caller chose for the user.
class FileCopyError : public AppError {
 public:
  using AppError::AppError;
};

namespace file_copy {

// Writes the source file's bytes (or `bytes` when `sourcePath` is empty) to "<target>.part" through one
// fixed buffer, flushes and closes it, and renames it to `target`; with `replaceTarget` a file already at
// `target` is replaced in the same step (there is no moment without a file at `target`). On any failure the partial file is removed and FileCopyError is thrown
// (`sourceUnreadable` when the source cannot be read). Blocking: call it off the UI thread.
void storeCopy(const QString& sourcePath, const QByteArray& bytes, const QString& target,
               const QString& sourceUnreadable, bool replaceTarget);

// Creates a new empty file "<folder>/<stem><extension>" with an exclusive create (it fails when the name
// exists), or "<stem>_<n><extension>" with the smallest n from 1 whose name is free, and returns its path.
// Two callers, in this process or another, never get the same name, also when they ask in the same
// millisecond. Throws FileCopyError when the folder refuses the file or no name is free.
QString createUniqueFile(const QString& folder, const QString& stem, const QString& extension);

}  // namespace file_copy
