#pragma once

#include <QCoroTask>
#include <QStringList>

namespace rx {
class ProviderContainer;
}

// The course hub's writes and reads beyond the plain providers: the AI pre-class preview of a course,
// stored one per course, and the course's text excerpts (its lectures' summaries, else the start of
// their transcripts). It holds only the container, through which it reaches the database, the AI tasks
// and the AI settings.
class CourseHubActions {
 public:
  explicit CourseHubActions(rx::ProviderContainer& container) : container_(container) {}

  // Asks the model for a preview of the course from its name, professor and syllabus, and stores it with
  // the configured model and the time, as one insert-or-update on the course id in one transaction: a
  // second generation rewrites the same row. A course that does not exist fails before the model is
  // asked; every failure reaches the caller and leaves any stored preview as it was.
  QCoro::Task<void> generatePreview(qint64 courseId);

  // The texts of the course's linked lectures (deleted ones too): each summary's overview and key
  // points, trimmed, skipping summaries that are not readable; without any, the first 40 transcript
  // segments by start time, blank ones left out and the others untrimmed. Empty without lectures.
  QCoro::Task<QStringList> _excerpts(qint64 courseId);

 private:
  rx::ProviderContainer& container_;
};
