#pragma once

// Joins two or more lectures of one course into a new lecture, and repairs a merged lecture whose single
// WAV file came out much shorter than its recorded duration.
//
// A merge writes its audio into the data root's "recordings" folder: one "merged_<stamp>.wav" when every
// source clip is app PCM (silence fills in where a source's transcript runs past its audio), otherwise the
// clips as audio parts with "merged_gap_<stamp>_<n>.wav" silence files between the sources. Each file is
// created new under a name no other file holds ("_<k>" follows the stamp's part when one does), so merges
// of the same millisecond never write into one file. Transcript
// segments, bookmarks, emphasis marks and knowledge-node times move to the new lecture shifted by the
// length of the lectures before them; materials are copied; the sources are soft-deleted. All database
// writes of one merge are one transaction, and a merge that fails also removes the files it wrote.

#include "core/app_error.h"
#include "core/clock.h"
#include "core/rx/rx.h"
#include "data/app_database.h"
#include "data/database_providers.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

// A merge refused before anything was written; the message is ready for display.
class LectureMergeError : public AppError {
 public:
  using AppError::AppError;
};

class LectureMergeService {
 public:
  // The duration of an audio file (absolute or stored path) in whole seconds; 0 when it cannot tell.
  using DurationProbe = std::function<QCoro::Task<int>(QString)>;

  // Without a probe, files that are not app PCM are measured by a temporary player of the playback back
  // end. The clock gives the file stamps and the sources' deletion time.
  explicit LectureMergeService(std::shared_ptr<AppDatabase> database, DurationProbe probe = {},
                               std::shared_ptr<const Clock> clock = Clock::system());

  // Merges the lectures (duplicates count once) of the course into a new one and returns its id. `title`
  // blank gives the first lecture's title marked as merged. Fails with LectureMergeError for fewer than
  // two lectures, a missing or deleted one, or one outside the course; any later failure is raised as it
  // came, with the database and the recordings folder as they were.
  QCoro::Task<qint64> mergeLectures(qint64 courseId, QList<qint64> recordingIds, QString title);

  // Mends a merged lecture whose single WAV is more than 15 s shorter than its duration: joins its
  // sources' audio anew when the sources of this one merge can be told apart, else sets the duration to
  // the audio's length. True when the lecture's row was updated.
  QCoro::Task<bool> repairIncompleteMerge(qint64 recordingId);

  // Removes the merge files ("merged_…wav" in the "recordings" folder of the data root `root`) that no
  // row of `database` names (lectures, deleted ones too, and audio parts) and that were last written
  // before `before`: what a merge ended before its transaction committed, or a repair ended before its
  // row was written, left behind. A file written since `before` (a merge of this run) is never touched.
  // The files are listed and removed off the UI thread. Returns the paths removed.
  static QCoro::Task<QStringList> removeUnnamedMergeFiles(AppDatabase& database, QString root, QDateTime before);

 private:
  QCoro::Task<qint64> mergeInTransaction(AppDatabase& tx, qint64 courseId, QList<qint64> ids, QString title,
                                         std::shared_ptr<QStringList> written);

  std::shared_ptr<AppDatabase> database_;
  DurationProbe probe_;
  std::shared_ptr<const Clock> clock_;
};

extern const rx::Provider<std::shared_ptr<LectureMergeService>> lectureMergeServiceProvider;
