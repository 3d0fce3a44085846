/*
 * Imports course materials, deletes them, and links them to lectures. An import runs from the
 * picker through a check of every file, then a step that settles whether a file's path or its
 * bytes are the source, then a loop that stores one payload at a time, copy first and row second.
 * Reading goes the other way, from a recording's links to the books and on to the text of their
 * files. Writes that complete announce the change to DataReaders.
 */
#include "models/course_books_actions.h"

#include "core/background_call.h"
#include "l10n/bidi_isolate.h"
#include "l10n/l10n.h"
#include "models/course_book_file_error.h"
#include "models/course_books_providers.h"
#include "models/course_books_state_error.h"
#include "models/data_readers.h"
#include "platform/file_picker/file_picker.h"
#include "platform/platform_providers.h"
#include "services/ai/materials/material_text_extractor.h"
#include "services/storage/course_book_files.h"
#include "services/storage/file_copy.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

namespace {

// Serves twice for a picked file: as the source of its payload and as the license stored in its
// row.
const QString kLocalSource = QStringLiteral("local");

// The number of materials the course holds, as the view `database` sees it.
QCoro::Task<qint64> countBooks(AppDatabase& database, qint64 courseId) {
  std::vector<SqlValue> args;
  args.emplace_back(courseId);
  const SqlResult result = co_await database.customSelect(
      QStringLiteral("SELECT COUNT(*) FROM course_books WHERE course_id = ?"), std::move(args));
  // COUNT(*) gives one row with one column even for a course without materials, so both lookups
  // find a value.
  co_return result.rows.at(0).at(0).integer();
}

// Copies the material (or its bytes) into place; a failure is the material's own error.
void storeMaterialCopy(const QString& sourcePath, const QByteArray& contents, const QString& target,
                       const QString& sourceUnreadable) {
  try {
    // The target's name holds a fresh UUID, so there is no earlier file to replace.
    file_copy::storeCopy(sourcePath, contents, target, sourceUnreadable, /*replaceTarget=*/false);
  } catch (const FileCopyError& error) {
    // Translated here so that a failed copy reaches the importer as the same type as a failure to
    // create the course folder.
    throw CourseBookFileError(error.message());
  }
}

}  // namespace

QCoro::Task<std::vector<CourseBook>> CourseBooksActions::pickAndImport(qint64 courseId) {
  const std::shared_ptr<FilePicker> picker = container_.read(filePickerProvider);
  FilePickRequest request;
  request.extensions = course_book_files::supportedExtensions();
  request.allowMultiple = true;
  // The bytes are asked for as well, because _bytesOfPicked falls back on them when a file has no
  // readable path.
  request.withContents = true;
  request.typeName = l10n::tr().materialFilesType();
  QList<PickedFile> files = co_await picker->pickFiles(std::move(request));
  // An empty pick ends quietly with an empty result; passed on, it would end in an error in
  // _importPayloads.
  if (files.isEmpty()) co_return std::vector<CourseBook>();
  co_return co_await importPickedFiles(courseId, std::move(files));
}

QCoro::Task<std::vector<CourseBook>> CourseBooksActions::importPickedFiles(qint64 courseId, QList<PickedFile> files) {
  // Every file is checked before anything is read or written.
  QStringList extensions;
  for (const PickedFile& file : files) {
    const QString name = file.name.isEmpty() ? file.path : file.name;
    const std::optional<QString> extension = course_book_files::supportedExtension(name, file.path);
    // One unsupported file refuses the whole selection, including the supported files before it.
    if (!extension) throw CourseBooksStateError(l10n::tr().chooseSupportedFile());
    extensions << *extension;
  }
  std::vector<MaterialPayload> payloads;
  // The two lists run in step, since the loop above either added one extension per file or threw.
  // All payloads are built before the first is stored, so an unreadable file also stops the import
  // before anything is written.
  for (qsizetype i = 0; i < files.size(); ++i) payloads.push_back(_bytesOfPicked(files.at(i), extensions.at(i)));
  co_return co_await _importPayloads(courseId, std::move(payloads));
}

// Gives a payload with either sourcePath or contents set, not both, and throws when neither can be
// had.
CourseBooksActions::MaterialPayload CourseBooksActions::_bytesOfPicked(const PickedFile& file,
                                                                       const QString& extension) {
  MaterialPayload payload{file.name.isEmpty() ? file.path : file.name, extension, QString(), QByteArray(),
                          kLocalSource};
  // The file on disk is copied as it streams; the contents the picker read along serve only when there
  // is no such file.
  if (!file.path.isEmpty()) {
    const QFileInfo info(file.path);
    // Readability is tested too, so a file that exists but cannot be opened still gets the chance
    // to be stored from its bytes.
    if (info.isFile() && info.isReadable()) {
      payload.sourcePath = info.absoluteFilePath();
      return payload;
    }
  }
  if (file.contents && !file.contents->isEmpty()) {
    payload.contents = *file.contents;
    return payload;
  }
  throw CourseBooksStateError(l10n::tr().fileNotReadable(l10n::displayText(file.name)));
}

QCoro::Task<std::vector<CourseBook>> CourseBooksActions::_importPayloads(qint64 courseId,
                                                                         std::vector<MaterialPayload> payloads) {
  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  const std::shared_ptr<DataRoot> dataRoot = container_.read(dataRootProvider);
  // An early count outside any transaction, which refuses a full course before a folder is made or
  // a file copied. It is not binding: the count made with each insert decides.
  const qint64 stored = co_await countBooks(*database, courseId);
  qint64 freeSlots = course_book_files::kMaxPerCourse - stored;
  if (freeSlots <= 0) throw CourseBooksStateError(l10n::tr().materialsLimit(course_book_files::kMaxPerCourse));

  const QString root = co_await dataRoot->path();
  const QString folder = course_book_files::courseFolder(root, courseId);
  if (!QDir().mkpath(folder)) throw CourseBookFileError(QStringLiteral("Could not create %1").arg(folder));
  const QDateTime now = QDateTime::currentDateTime();
  const QString rationale = l10n::tr().localUpload();

  std::vector<CourseBook> result;
  bool limitReached = false;
  for (const MaterialPayload& payload : payloads) {
    // A selection larger than the room left is stored in part, without an error: with two free
    // slots and five files, the first two are stored and the loop stops at the third.
    if (freeSlots <= 0) break;
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString target = QDir(folder).filePath(uuid + QLatin1Char('.') + payload.extension);
    // The extension is the one part of the file name not generated here, so it is checked again
    // before it takes part in a path.
    if (!course_book_files::supportedExtensions().contains(payload.extension) ||
        !course_book_files::liesInside(target, folder)) {
      throw CourseBookFileError(QStringLiteral("Refused to store a material outside %1").arg(folder));
    }

    // The closure owns copies of all it needs and the localized text is resolved beforehand, so
    // the background call reads nothing from this coroutine's variables.
    auto copy = [source = payload.sourcePath, contents = payload.contents, target,
                 unreadable = l10n::tr().fileNotReadable(l10n::displayText(payload.name))] {
      storeMaterialCopy(source, contents, target, unreadable);
    };
    co_await background::run(std::move(copy));

    // The room is counted again together with the insert, so imports running side by side never pass
    // the limit; a refused row takes its file with it.
    CourseBooksCompanion::InsertOptions options;
    options.rationale = rationale;
    options.format = payload.extension;
    options.license = kLocalSource;
    options.localPath = target;
    const CourseBooksCompanion companion = CourseBooksCompanion::insert(
        courseId, course_book_files::titleOf(payload.name), payload.source, uuid, now, std::move(options));
    // Tells the two normal outcomes of the transaction apart: it stays empty when the course
    // turned out to be full, in which case the body returns without inserting and without
    // throwing.
    std::optional<qint64> newId;
    const std::function<QCoro::Task<void>(AppDatabase&)> insertIfRoom =
        [&companion, &newId, courseId](AppDatabase& tx) -> QCoro::Task<void> {
      const qint64 count = co_await countBooks(tx, courseId);
      if (count >= course_book_files::kMaxPerCourse) co_return;
      newId = co_await tx.courseBooks().insert(companion);
    };
    // The file already exists at this point, so a failed insert or commit has to remove it, or it
    // would stay in the folder with no row naming it. Materials stored earlier in the loop keep
    // both row and file.
    try {
      co_await database->transaction(insertIfRoom);
    } catch (...) {
      QFile::remove(target);
      throw;
    }
    if (!newId) {
      QFile::remove(target);
      limitReached = true;
      break;
    }

    const CourseBooksTable& books = database->courseBooks();
    const SelectQuery inserted(books.id.equals(*newId));
    result.push_back(co_await books.getSingle(inserted));
    --freeSlots;
  }

  DataReaders::changed(container_, {.changed = {StoredData::courseMaterials}, .courseId = courseId});
  if (result.empty()) {
    // Another import took the last free slots meanwhile: that is the limit, not a bad file.
    if (limitReached) throw CourseBooksStateError(l10n::tr().materialsLimit(course_book_files::kMaxPerCourse));
    // Reached only when there were no payloads at all: each pass of the loop adds a result,
    // throws, or sets limitReached.
    throw CourseBooksStateError(l10n::tr().chooseSupportedFile());
  }
  co_return result;
}

QCoro::Task<void> CourseBooksActions::deleteBook(CourseBook book) {
  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  const std::shared_ptr<DataRoot> dataRoot = container_.read(dataRootProvider);
  const qint64 bookId = book.id();
  const std::function<QCoro::Task<void>(AppDatabase&)> deleteRows = [bookId](AppDatabase& tx) -> QCoro::Task<void> {
    const RecordingMaterialsTable& links = tx.recordingMaterials();
    co_await links.deleteWhere(links.courseBookId.equals(bookId));
    const CourseBooksTable& books = tx.courseBooks();
    co_await books.deleteWhere(books.id.equals(bookId));
  };
  // Rows go before the file, so a failed transaction leaves the material whole, with both its row
  // and its file.
  co_await database->transaction(deleteRows);

  // Only a file in the course's own folder is ours to delete; a path elsewhere is left alone.
  if (!book.localPath().isEmpty()) {
    const QString root = co_await dataRoot->path();
    const QString folder = course_book_files::courseFolder(root, book.courseId());
    if (course_book_files::liesInside(book.localPath(), folder)) QFile::remove(book.localPath());
  }

  // Every lecture's ticked set reloads: those that had the material ticked lose it.
  DataReaders::changed(container_, {.changed = {StoredData::courseMaterials}, .courseId = book.courseId()});
}

QCoro::Task<std::vector<CourseBook>> CourseBooksActions::materialsForRecording(qint64 recordingId) {
  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  const RecordingMaterialsTable& links = database->recordingMaterials();
  const SelectQuery linked(links.recordingId.equals(recordingId));
  const std::vector<RecordingMaterial> rows = co_await links.select(linked);
  if (rows.empty()) co_return std::vector<CourseBook>();
  std::vector<qint64> ids;
  for (const RecordingMaterial& row : rows) ids.push_back(row.courseBookId());
  const CourseBooksTable& books = database->courseBooks();
  // No order is requested, so the books need not come back in the order in which they were ticked.
  const SelectQuery ticked(books.id.isIn(ids));
  co_return co_await books.select(ticked);
}

QCoro::Task<void> CourseBooksActions::setRecordingMaterials(QList<qint64> courseBookIds, qint64 recordingId) {
  const std::shared_ptr<AppDatabase> database = container_.read(databaseProvider);
  QList<qint64> distinct;
  // Keeps the first of each repeated id, so that no link is inserted twice: 4, 9, 4 becomes 4, 9.
  for (const qint64 id : courseBookIds) {
    if (!distinct.contains(id)) distinct.append(id);
  }
  // Clearing and refilling share one transaction, so a failed insert does not cost the lecture its
  // earlier set. An empty list just clears it.
  const std::function<QCoro::Task<void>(AppDatabase&)> replace = [&distinct,
                                                                  recordingId](AppDatabase& tx) -> QCoro::Task<void> {
    const RecordingMaterialsTable& links = tx.recordingMaterials();
    co_await links.deleteWhere(links.recordingId.equals(recordingId));
    for (const qint64 id : distinct) {
      const RecordingMaterialsCompanion link = RecordingMaterialsCompanion::insert(recordingId, id);
      co_await links.insert(link);
    }
  };
  co_await database->transaction(replace);
  DataReaders::changed(container_, {.changed = {StoredData::courseMaterials}, .recordingId = recordingId});
}

QCoro::Task<QString> CourseBooksActions::materialContextForRecording(qint64 recordingId) {
  const std::vector<CourseBook> books = co_await materialsForRecording(recordingId);
  QList<MaterialSource> sources;
  for (const CourseBook& book : books) {
    // A material without a local file has no text to read and is left out; the title travels along
    // with each path.
    if (!book.localPath().isEmpty()) sources.append(MaterialSource{book.localPath(), book.title()});
  }
  const MaterialTextExtractor extractor;
  co_return co_await extractor.extractMany(std::move(sources));
}
