#pragma once

// What becomes of a downloaded file of a model set once its ".part" file holds the whole body: it is
// checked against the file's published size and digest and takes its name, or waits beside it for the
// recogniser's load of the set, or is refused; and what of a set's files a download counts as on disk.

#include "services/speech/models/live_stt_download_error.h"
#include "services/speech/models/live_stt_model.h"

#include <QDir>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace live_stt_download {

// Where a downloaded file that differs from the catalogue waits for the recogniser's load of the set: it
// does not take its name before the recogniser has taken it, so an interrupted check never leaves it in
// the set as if it were whole.
QString unverifiedPathOf(const QString& target);

// What became of a downloaded file: in place under its name, or waiting beside it for a load of the set.
enum class Placed { inPlace, awaitingLoad };

// The cause of a file (or set) the recogniser refused, by where it came from.
LiveSttDownloadError::Cause refusalCause(LiveSttSourceKind kind);

// Checks the complete ".part" file of `target` against the file's published size and digest, off the
// UI thread, and gives it the target's name. A file that differs is judged by its source: from a default
// address that names the catalogue's revision it is not the model (removed, the call fails as damaged,
// without another attempt); from any other address it waits beside its name for the recogniser's load of
// the set (Placed::awaitingLoad), or fails at once when no load is possible (`canLoad`). `setting` is the
// preference key of the file's address, named by an `otherVersion` failure.
QCoro::Task<Placed> placeDownloadedFile(std::optional<LiveSttPublishedFile> published, LiveSttSourceKind kind,
                                        QString setting, bool canLoad, QString target);

// In a model root other accounts can write (LiveSttModelOptions::sharedRoot), in this account's own
// folder there: checks this account's complete ".part" file of `target` through one reader of it (a
// regular file of this account's, with no other name, made writable by this account alone through its
// descriptor before it is hashed, and unchanged while it is), gives it the target's name and checks that
// the name then holds that very file (its identity). A file that differs from `published` (or with nothing
// published) is removed and fails as `refusalCause(kind)`; one that is not this download's, or that
// changed meanwhile, is removed and fails with another attempt worth making. Off the UI thread.
QCoro::Task<void> placeVerifiedFile(std::optional<LiveSttPublishedFile> published, LiveSttSourceKind kind,
                                    QString setting, QString target);

// In this account's own folder of a model root other accounts can write: whether the file at `target` may
// stay as the set's file. Only this account places files there, each after its digest was checked, so one
// that meets the rule (model_file_trust.h) and has the published size stays without being read again. One
// that may not stay is removed; when this account cannot remove it the call fails with the cause
// `foreignFile`, naming it. True: it stays; false: the name is free for the download. Off the UI thread.
QCoro::Task<bool> keepOwnFile(std::optional<LiveSttPublishedFile> published, QString target);

// The bytes of the set's file `name` in `folder` that a download counts as there: the file under its
// name or waiting for its load, else its ".part" file (partOf) when the next attempt resumes it (one
// without a validator is fetched from the start). Blocking, small.
qint64 fileBytesOnDisk(const QDir& folder, const QString& name, bool sharedFolder = false);

}  // namespace live_stt_download
