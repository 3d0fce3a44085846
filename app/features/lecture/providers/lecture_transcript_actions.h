#pragma once

#include "core/rx/rx.h"
#include "data/app_database.h"
#include "shared/ports/view_context.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// The lecture page's operations on the transcript: the cloud transcription of the whole recording (one
// at a time in the whole application, behind the window's barrier while the service runs), skipping it,
// and editing, correcting and deleting one segment. It holds only the container, through which it
// reaches the transcription service, the transcript and the workflow store; each operation talks to the
// student through the page's context and shows its outcome itself, only while the page is shown.
class LectureTranscriptActions {
 public:
  explicit LectureTranscriptActions(rx::ProviderContainer& container) : container_(container) {}
  virtual ~LectureTranscriptActions() = default;
  LectureTranscriptActions(const LectureTranscriptActions&) = delete;
  LectureTranscriptActions& operator=(const LectureTranscriptActions&) = delete;

  // Replaces the transcript by the cloud service's, after the consent and, when `askBeforeReplacing`,
  // the question whether to overwrite the segments; refused while a transcription runs anywhere. The
  // outcome is told in a dialog; the speaker refinement starts afterwards in the background.
  virtual QCoro::Task<void> transcribeInCloud(std::shared_ptr<ViewContext> context, qint64 recordingId,
                                              bool askBeforeReplacing);
  // Notes that the student skipped the guide's cloud step.
  virtual QCoro::Task<void> skipCloudTranscription(qint64 recordingId);
  // Asks for the segment's new text and stores a changed one.
  virtual QCoro::Task<void> editSegment(std::shared_ptr<ViewContext> context, TranscriptSegment segment);
  // The AI correction of the segment in the recording's `language`, applied after the student's yes.
  virtual QCoro::Task<void> correctSegment(std::shared_ptr<ViewContext> context, TranscriptSegment segment,
                                           std::optional<QString> language);
  // Deletes the segment after the red confirmation.
  virtual QCoro::Task<void> deleteSegment(std::shared_ptr<ViewContext> context, TranscriptSegment segment);

 private:
  rx::ProviderContainer& container_;
};

extern const rx::Provider<std::shared_ptr<LectureTranscriptActions>> lectureTranscriptActionsProvider;
