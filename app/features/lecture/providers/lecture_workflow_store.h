#pragma once

#include "core/rx/rx.h"
#include "platform/preference_store.h"

#include <QCoroTask>
#include <QString>

#include <memory>

// What the preference store remembers of a recording's first processing step (the whole-recording
// transcription): finished, or skipped by the user.
struct LectureWorkflowFlags {
  bool whisperDone = false;
  bool whisperSkipped = false;

  friend bool operator==(const LectureWorkflowFlags&, const LectureWorkflowFlags&) = default;
};

// Reads and writes the per-recording flags of the workflow guide. Each flag is a boolean under
// "lecture_workflow_<id>_whisper" (done) or "lecture_workflow_<id>_whisper_skip" (skipped); an absent key
// reads as false. Failures of the preference store (PreferenceStoreError) reach the caller. Whoever
// writes a flag reports the change of StoredData::workflowSteps for the recording (DataReaders).
class LectureWorkflowStore {
 public:
  explicit LectureWorkflowStore(std::shared_ptr<PreferenceStore> preferences);

  QCoro::Task<LectureWorkflowFlags> load(qint64 recordingId);
  // Writes the done flag, then removes a skip stored earlier.
  QCoro::Task<void> markWhisperDone(qint64 recordingId);
  QCoro::Task<void> skipWhisper(qint64 recordingId);

  static QString doneKey(qint64 recordingId);
  static QString skippedKey(qint64 recordingId);

 private:
  bool isSet(const QString& key) const;

  std::shared_ptr<PreferenceStore> preferences_;
};

// The store over the process's preference store.
extern const rx::Provider<std::shared_ptr<LectureWorkflowStore>> lectureWorkflowStoreProvider;

// The flags of one recording, loaded from the store.
extern const rx::Family<rx::FutureProvider<LectureWorkflowFlags>, qint64> lectureWorkflowProvider;
