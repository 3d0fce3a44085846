#pragma once

#include "core/rx/rx.h"
#include "data/app_database.h"
#include "services/ai/lecture_summary_result.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct DataChange;
class QuotaRepository;
class RecordingRepository;
class TranscriptRepository;

// The one writer of a lecture's rows for every screen: each operation makes its change and then reloads
// every provider that reads what it changed (DataReaders), also when the screen that asked for it has
// closed meanwhile. Failures reach the caller as they were raised, and nothing is reloaded then. It holds
// the database and the repositories over it (`Stores`), so that a write that outlives the container (a
// recording's stop that goes on after its window closed) reaches them still, and fails as a closed
// database's statements do; it reloads nothing once the container is gone. The services it reads from
// the container (cloud transcription, merges, summaries) are read through `Container`, the one way to
// it: once the container is gone such an operation fails with rx::DisposedError before it touches it.
//
// The one exception are the writes of a recording under way (its audio path, bookmarks, transcript lines
// and the minutes charged for it): they reload nothing, and finishRecording announces the recording's
// rows once, so that an open course hub does not reload at every line.
class LectureWrites {
 public:
  // What the writes hold of the container's values.
  struct Stores {
    std::shared_ptr<AppDatabase> database;
    std::shared_ptr<RecordingRepository> recordings;
    std::shared_ptr<TranscriptRepository> transcripts;
    std::shared_ptr<QuotaRepository> quotas;
  };

  LectureWrites(rx::ProviderContainer& container, Stores stores);

  // Sets the lecture's title.
  QCoro::Task<void> rename(qint64 recordingId, QString title);
  // Deletes the lecture with every row that hangs on it (RecordingRepository::permanentlyDeleteRecording);
  // its audio file, whose stored path is `audioPath`, is the caller's to delete.
  QCoro::Task<void> deleteLecture(qint64 recordingId, QString audioPath);
  // Clears the lecture's audio path after its file (stored as `audioPath`) was deleted.
  QCoro::Task<void> clearAudio(qint64 recordingId, QString audioPath);
  // Inserts a recording (an imported audio file, or the row of a recording as it begins); yields its id.
  QCoro::Task<qint64> addRecording(RecordingsCompanion recording);
  // Stores the end of a recording (`done`: its length, stored audio path and status), then hands it to
  // `handOver` (the course pipeline's first analysis, whose failure is only its own); what is due and
  // the readiness are read again too.
  QCoro::Task<void> finishRecording(qint64 recordingId, RecordingsCompanion done,
                                    std::function<QCoro::Task<void>()> handOver);
  // Completes a row an earlier run left "recording" with the length found in its file (`durationSec`),
  // only while the row still says "recording"; true when it did. Reloads nothing: leftRecordingsFinished
  // announces every finished row at once.
  QCoro::Task<bool> completeLeftRecording(qint64 recordingId, qint64 durationSec);
  // Recordings an earlier run left open were finished from their files (stored paths `audioPaths`).
  void leftRecordingsFinished(QStringList audioPaths);
  // Replaces the lecture's transcript by the cloud service's; yields the number of segments written.
  QCoro::Task<int> transcribeInCloud(qint64 recordingId);
  // The speaker names of the lecture's segments were refined.
  void speakersRefined(qint64 recordingId);
  // Writes only the segment's text.
  QCoro::Task<void> editSegment(qint64 recordingId, qint64 segmentId, QString text);
  QCoro::Task<void> deleteSegment(qint64 recordingId, qint64 segmentId);

  // The writes of a recording under way, which reload nothing (see above).
  // Stores where the capture's file lies (`storedPath`, the stored form of the path).
  QCoro::Task<void> storeAudioPath(qint64 recordingId, QString storedPath);
  // Marks the moment `atMs` of the recording.
  QCoro::Task<void> addBookmark(qint64 recordingId, qint64 atMs);
  // Inserts a line of the live transcript; yields its id.
  QCoro::Task<qint64> addLiveSegment(TranscriptSegmentsCompanion segment);
  // Writes only the segment's text (editSegment's write too).
  QCoro::Task<void> writeSegmentText(qint64 segmentId, QString text);
  // Deletes the segment (deleteSegment's write too).
  QCoro::Task<void> removeSegment(qint64 segmentId);
  // Charges the user `minutes` of the quota (QuotaRepository::deductMinutes).
  QCoro::Task<void> chargeMinutes(qint64 userId, qint64 minutes);
  // Stores the summary as the lecture's one summary, with the model of the current AI settings and the
  // time now (see LectureSummaryRepository::store).
  QCoro::Task<void> storeSummary(qint64 recordingId, LectureSummaryResult summary);
  QCoro::Task<void> deleteSummary(qint64 recordingId);
  // Merges lectures of the course into a new one (LectureMergeService::mergeLectures); yields its id.
  QCoro::Task<qint64> merge(qint64 courseId, QList<qint64> recordingIds, QString title);
  // Mends an incompletely merged lecture (LectureMergeService::repairIncompleteMerge); true when its row
  // was updated.
  QCoro::Task<bool> repairMerge(qint64 recordingId);

 private:
  // The course the lecture is linked to, read before a write that removes the link.
  QCoro::Task<std::optional<qint64>> courseOf(qint64 recordingId);
  // Reloads the readers of what `change` wrote, while the container lives.
  void announce(const DataChange& change);

  // The container, reachable only while it lives: the writes may outlive it (a flow still under way as
  // the window or the application ends), and a reference kept past its end would read freed memory.
  class Container {
   public:
    explicit Container(rx::ProviderContainer& container) : container_(&container), life_(container.lifetime()) {}

    // The container, or nullptr once it was disposed.
    rx::ProviderContainer* live() const { return life_.expired() ? nullptr : container_; }

    // Reads `source` from the container; throws rx::DisposedError once the container was disposed.
    template <rx::Listenable L>
    typename L::Result read(const L& source) const {
      rx::ProviderContainer* const container = live();
      if (container == nullptr) throw rx::DisposedError("the lecture writes outlived their provider container");
      return container->read(source);
    }

   private:
    rx::ProviderContainer* container_;
    std::weak_ptr<const bool> life_;
  };

  Container container_;
  Stores stores_;
};

extern const rx::Provider<std::shared_ptr<LectureWrites>> lectureWritesProvider;
