#pragma once

#include "core/language/app_language.h"
#include "core/rx/rx.h"
#include "data/app_database.h"
#include "services/ai/lecture_summary_result.h"
#include "shared/ports/view_context.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The lecture page's operations that ask a language model for study content and keep it in the
// lecture's summary: the summary with the practice questions written from its exam points, the manual
// exam points, the summary's removal and the diagram. It holds only the container, through which it
// reaches the summaries, the course materials, the quiz and the AI tasks; each operation talks to the
// student through the page's context and shows its outcome itself, only while the page is shown. The
// summaries it writes outlive the page: a generation still running when the page closes finishes its
// writes and shows nothing.
class LectureSummaryActions {
 public:
  // What a summary is written from besides the transcript: the lecture's course (none outside a course)
  // and the text of the course materials the student chose for it.
  struct Sources {
    std::optional<qint64> courseId;
    QString materials;
  };

  explicit LectureSummaryActions(rx::ProviderContainer& container) : container_(container) {}
  virtual ~LectureSummaryActions() = default;
  LectureSummaryActions(const LectureSummaryActions&) = delete;
  LectureSummaryActions& operator=(const LectureSummaryActions&) = delete;

  // The questions before a generation: the consent to send the lecture to a language model, then in a
  // course the materials sheet (the choice is stored for the lecture), else whether to go on with the
  // transcript alone. Nothing when the student stopped at any of them or the page closed.
  virtual QCoro::Task<std::optional<Sources>> chooseSources(std::shared_ptr<ViewContext> context, qint64 recordingId);
  // Writes the summary in `language` from the segments and the sources, merged with the summary as
  // stored when it arrives (the student's own points and the diagram stay), then practice questions
  // for its exam points in the course; the outcome, a failure or a missing AI key is said in a snack.
  virtual QCoro::Task<void> generateSummary(std::shared_ptr<ViewContext> context, qint64 recordingId, Sources sources,
                                            std::vector<TranscriptSegment> segments, AppLanguage language);
  // Asks for an exam point and stores it after the manual ones of `summary` (an empty summary without).
  virtual QCoro::Task<void> addExamPoint(std::shared_ptr<ViewContext> context, qint64 recordingId,
                                         std::optional<LectureSummaryResult> summary);
  // Stores the summary with its exam points as they are now.
  virtual QCoro::Task<void> storeExamPoints(qint64 recordingId, LectureSummaryResult summary);
  // Removes the lecture's summary, its diagram with it, without asking.
  virtual QCoro::Task<void> deleteSummary(qint64 recordingId);
  // After the consent question: draws the summary as a picture, else (when the picture fails) as a
  // structure, and stores it on the summary as stored now. The caller holds its busy mark for the call.
  virtual QCoro::Task<void> generateDiagram(std::shared_ptr<ViewContext> context, qint64 recordingId,
                                            LectureSummaryResult summary);

 private:
  rx::ProviderContainer& container_;
};

extern const rx::Provider<std::shared_ptr<LectureSummaryActions>> lectureSummaryActionsProvider;
