/*
 * Runs the materials sheet: once both ids are known, it follows the course's books and reads the
 * recording's stored choice side by side. Rows appear only when both have arrived, and the ticks
 * are a separate set that the stored choice, the user's toggles and uploads all feed. Loading and
 * uploading are coroutines that can outlast the sheet, so each checks that the object still exists
 * before touching its members again. The inputs are fixed from the moment the work starts.
 */
#include "features/lecture/widgets/lecture_materials_sheet_view_model.h"

#include "features/lecture/widgets/lecture_materials_sheet.h"
#include "l10n/l10n.h"
#include "models/course_books_providers.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace {

// Text such as "12" converts to 12. Invalid and null values give nothing, so an unset QML property
// is not taken for an id.
std::optional<qint64> wholeNumber(const QVariant& value) {
  bool ok = false;
  const qint64 number = value.toLongLong(&ok);
  if (!ok || !value.isValid() || value.isNull()) return std::nullopt;
  return number;
}

}  // namespace

LectureMaterialsSheetViewModel::LectureMaterialsSheetViewModel(QObject* parent) : ScreenViewModel(parent) {}

LectureMaterialsSheetViewModel::LectureMaterialsSheetViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent) {}

LectureMaterialsSheetViewModel::~LectureMaterialsSheetViewModel() = default;

void LectureMaterialsSheetViewModel::setInputs(qint64 courseId, qint64 recordingId) {
  if (started_) return;  // one course and lecture per sheet
  courseId_ = courseId;
  recordingId_ = recordingId;
  emit inputsChanged();
  maybeStart();
}

void LectureMaterialsSheetViewModel::setCourseIdFromVariant(const QVariant& id) {
  if (started_) return;
  // A value that is no number becomes -1, which the getter reports as unset and which holds back
  // the start.
  courseId_ = wholeNumber(id).value_or(-1);
  emit inputsChanged();
  maybeStart();
}

void LectureMaterialsSheetViewModel::setRecordingIdFromVariant(const QVariant& id) {
  if (started_) return;
  recordingId_ = wholeNumber(id).value_or(-1);
  emit inputsChanged();
  maybeStart();
}

// Each setter calls this, so the two ids may arrive in either order; the call that completes the
// pair starts the work. Zero counts as a valid id.
void LectureMaterialsSheetViewModel::maybeStart() {
  if (started_ || courseId_ < 0 || recordingId_ < 0) return;
  // Set before listening, because the listener is asked to fire immediately and its signals could
  // lead back into the setters.
  started_ = true;
  listen(
      courseBooksProvider(courseId_),
      [this](const rx::AsyncValue<std::vector<CourseBook>>& value) {
        books_ = value;
        // The error text and the loading state depend on the books as much as the rows do, so both
        // signals are needed.
        emit stateChanged();
        emit rowsChanged();
      },
      {.fireImmediately = true});
  runFlow(loadSelection(recordingId_));
}

QCoro::Task<void> LectureMaterialsSheetViewModel::loadSelection(qint64 recordingId) {
  // Taken before the first suspension: once the read has finished, only this pointer can tell
  // whether the members still exist.
  const QPointer<LectureMaterialsSheetViewModel> self(this);
  rx::ProviderContainer* container = &this->container();
  QSet<qint64> stored;
  QString failure;
  try {
    QCoro::Task<QSet<qint64>> reading = container->future(recordingMaterialIdsProvider(recordingId));
    stored = co_await std::move(reading);
  } catch (...) {
    failure = rx::errorText(std::current_exception());
  }
  if (!self) co_return;
  if (!failure.isEmpty()) {
    // Confirm stays disabled: without the stored choice a confirm would replace it with a guess.
    selectionError_ = failure;
  } else {
    // Ticks made while the choice loaded (an upload) stay besides it.
    ticked_.unite(stored);
    // The ticks are merged before this flag is announced through stateChanged, so by the time
    // confirming becomes possible the answer already includes the stored choice.
    loaded_ = true;
    emit tickedChanged();
  }
  emit stateChanged();
  emit rowsChanged();
}

// An error from the stored choice takes precedence over one from the book list.
QString LectureMaterialsSheetViewModel::errorText() const {
  if (!selectionError_.isEmpty()) return l10n::tr().loadFailed(selectionError_);
  if (books_.hasError()) return l10n::tr().loadFailed(books_.errorMessage());
  return QString();
}

bool LectureMaterialsSheetViewModel::materialsLoading() const {
  // A selection error ends the loading state at once. Otherwise the stored choice must have been
  // read and the book list must have settled, with either a value or an error.
  return selectionError_.isEmpty() && (!loaded_ || (!books_.hasError() && !books_.hasValue()));
}

QVariantList LectureMaterialsSheetViewModel::rows() const {
  QVariantList rows;
  const std::vector<CourseBook>* books = books_.hasError() ? nullptr : books_.valueOrNull();
  // Rows wait for the stored choice as well as the books, so no material is listed as unticked
  // before its stored tick is known.
  if (!loaded_ || books == nullptr) return rows;
  for (const CourseBook& book : *books) {
    rows.append(QVariantMap{{QStringLiteral("id"), book.id()},
                            {QStringLiteral("title"), book.title()},
                            {QStringLiteral("subtitle"), lecture_materials::materialSubtitle(book)}});
  }
  return rows;
}

QString LectureMaterialsSheetViewModel::confirmLabel() const { return lecture_materials::confirmLabel(tickedCount()); }

void LectureMaterialsSheetViewModel::toggle(const QVariant& id) {
  const std::optional<qint64> material = wholeNumber(id);
  if (!material) return;
  // remove() reports whether the id was there, so one call both tests and unticks: with {3, 5},
  // toggling 5 leaves {3}, and toggling it again restores {3, 5}.
  if (!ticked_.remove(*material)) ticked_.insert(*material);
  emit tickedChanged();
}

QVariantList LectureMaterialsSheetViewModel::tickedIds() const {
  QVariantList ids;
  for (const qint64 id : ticked_) ids.append(id);
  // A QSet has no defined order, so sorting keeps the list stable between reads. The comparison is
  // numeric, which puts 2 before 10.
  std::sort(ids.begin(), ids.end(), [](const QVariant& a, const QVariant& b) { return a.toLongLong() < b.toLongLong(); });
  return ids;
}

void LectureMaterialsSheetViewModel::upload() {
  // One upload runs at a time. It needs the course id only, so it may start before the stored
  // choice has been read.
  if (uploading_ || courseId_ < 0) return;
  runFlow(runUpload(courseId_));
}

QCoro::Task<void> LectureMaterialsSheetViewModel::runUpload(qint64 courseId) {
  const QPointer<LectureMaterialsSheetViewModel> self(this);
  // Held by the coroutine itself, so the mounted checks after each wait do not depend on this
  // object.
  const std::shared_ptr<ViewContext> context = this->context();
  rx::ProviderContainer* container = &this->container();
  const AppLocalizations& t = l10n::tr();
  uploading_ = true;
  emit stateChanged();
  std::vector<CourseBook> added;
  std::optional<QString> failure;
  try {
    const std::shared_ptr<CourseBooksActions> books = container->read(courseBooksActionsProvider);
    QCoro::Task<std::vector<CourseBook>> importing = books->pickAndImport(courseId);
    added = co_await std::move(importing);
  } catch (...) {
    failure = rx::errorText(std::current_exception());
  }
  // The object and its view can both go while the picker or the import is running; the pointer is
  // tested first because the rest uses members.
  if (!self || !context->mounted()) co_return;
  if (failure) {
    MessageRequest request{.title = QString(), .body = *failure, .buttonLabel = t.gotIt()};
    const std::shared_ptr<DialogPort> dialogs = context->dialogPort();
    QCoro::Task<void> telling = dialogs->message(std::move(request));
    co_await std::move(telling);
  } else {
    // The ids are ticked directly, without waiting for the book list to show the new rows. An
    // empty result without a failure adds nothing and shows no snack.
    for (const CourseBook& book : added) ticked_.insert(book.id());
    emit tickedChanged();
    if (!added.empty()) context->snacks()->showText(t.materialsUploaded(int(added.size())));
  }
  // Checked a second time because the failure message above is awaited too. Until that wait ends
  // the uploading flag stays set and blocks another upload.
  if (!self || !context->mounted()) co_return;
  uploading_ = false;
  emit stateChanged();
}
