#pragma once

#include "data/schema/course_books_table.h"
#include "platform/file_picker/picked_file.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <vector>

namespace rx {
class ProviderContainer;
}

// The one writer of course materials: imports files into a course (a "course_books" row plus a copy under
// "<data root>/course_books/<course id>/<uuid>.<ext>"), deletes them, and keeps the set of materials ticked
// for a lecture ("recording_materials"). It holds only the container, through which it reaches the
// database, the data root and the file picker, and it invalidates the providers that read what it wrote.
//
// No course ever holds more than course_book_files::kMaxPerCourse materials: each row is counted and
// inserted in one transaction, so imports running side by side cannot pass the limit together.
class CourseBooksActions {
 public:
  explicit CourseBooksActions(rx::ProviderContainer& container) : container_(container) {}

  // Opens the file picker for the supported files and imports the chosen ones; an empty list, with
  // nothing written, when the picker was cancelled or gave no file.
  QCoro::Task<std::vector<CourseBook>> pickAndImport(qint64 courseId);

  // Imports files that were already picked and gives the new rows in the order of the files. Every file
  // is checked before anything is read or written: one unsupported file refuses the import
  // (`chooseSupportedFile`), one that cannot be read as well (`fileNotReadable`). A course without room
  // refuses it (`materialsLimit`); files beyond the room left are skipped.
  QCoro::Task<std::vector<CourseBook>> importPickedFiles(qint64 courseId, QList<PickedFile> files);

  // Deletes a material: its ticks and its row in one transaction, then its file when that lies in the
  // course's folder (a failure to delete the file is ignored). The lectures it was ticked for reload
  // their ticked sets.
  QCoro::Task<void> deleteBook(CourseBook book);

  // The materials ticked for a lecture, in no particular order.
  QCoro::Task<std::vector<CourseBook>> materialsForRecording(qint64 recordingId);

  // Replaces the lecture's ticked materials by the given ones (duplicates count once), all in one
  // transaction: a failure keeps the ticks as they were.
  QCoro::Task<void> setRecordingMaterials(QList<qint64> courseBookIds, qint64 recordingId);

  // The text of the lecture's ticked materials for a model's context; "" without any.
  QCoro::Task<QString> materialContextForRecording(qint64 recordingId);

 private:
  // One file to store: where its bytes come from (a path to copy from, else the bytes themselves), the
  // name it was picked under and the supported extension it was accepted with.
  struct MaterialPayload {
    QString name;
    QString extension;
    QString sourcePath;
    QByteArray contents;
    QString source;
  };

  // Where a picked file's bytes come from: its path when a readable file lies there, else the contents
  // the picker read along; neither is `fileNotReadable`.
  static MaterialPayload _bytesOfPicked(const PickedFile& file, const QString& extension);

  // The storing loop: each payload copied into the course folder, then its row counted and inserted.
  QCoro::Task<std::vector<CourseBook>> _importPayloads(qint64 courseId, std::vector<MaterialPayload> payloads);

  rx::ProviderContainer& container_;
};
