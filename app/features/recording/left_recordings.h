#pragma once

#include "core/rx/rx.h"
#include "data/app_database.h"
#include "models/lecture_writes.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// Recordings whose capture never reached a completed stop: the application ended during the capture, its
// screen went away, or the disk was full when the stop tried to write the row. Their rows still say
// "recording" with a length of 0, and a WAV header written before a kill can lag behind the file.
namespace left_recordings {

// The sample bytes a capture file of `fileBytes` bytes holds: whole samples after the header, at most
// what a WAV header can count; 0 for a file no longer than its header.
qint64 sampleBytesOf(qint64 fileBytes);

// Rewrites the header of the WAV file at `path` for the samples the file holds and returns their
// length in milliseconds; none (the file untouched) when there is no such file or it is no WAV file of
// the application's format. Blocking; throws AudioFileError when the file cannot be written.
std::optional<qint64> patchToFileSize(const QString& path);

// Finishes every row of `database` that still says "recording" and has a capture file: the file's header
// is patched to its size and the row gets that length in whole seconds and status "completed", written by
// `writes` (LectureWrites::completeLeftRecording). A row without a file, or whose file is no WAV file,
// stays as it is. `resolve` turns a stored audio path into an absolute one. Returns the stored paths of the
// finished rows.
QCoro::Task<QStringList> finishAll(AppDatabase& database, LectureWrites& writes,
                                   std::function<QCoro::Task<QString>(QString)> resolve);

}  // namespace left_recordings

// Runs left_recordings::finishAll once per run, after the seeding step and before a new recording can
// be made; the lists of lectures read again when it finished a row. The start of the application asks for
// it at once.
extern const rx::FutureProvider<void> leftRecordingsProvider;
