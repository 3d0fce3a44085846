/*
 * Follows one material's row and derives the page's texts and possible actions from it. Changing
 * the id drops the old row and listens to the provider of the new one, whose callback sets
 * loading_, error_ and book_ together before a single bookChanged. Sharing and deleting run as
 * coroutines on a copy of the row. They take the view context before suspending and check that it
 * is still mounted before showing a message or navigating.
 */
#include "features/course_books/presentation/course_book_detail_view_model.h"

#include "core/log_categories.h"
#include "core/router/route_id.h"
#include "core/router/routes.h"
#include "data/data_root.h"
#include "data/database_providers.h"
#include "features/course_books/presentation/course_book_delete.h"
#include "features/course_books/presentation/course_book_rules.h"
#include "l10n/l10n.h"
#include "models/course_books_providers.h"
#include "platform/platform_providers.h"
#include "services/storage/course_book_files.h"

// Listening starts with the id still at -1; setting bookId later switches to the real material.
CourseBookDetailViewModel::CourseBookDetailViewModel(QObject* parent) : ScreenViewModel(parent) { listenToBook(); }

CourseBookDetailViewModel::CourseBookDetailViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent) {
  listenToBook();
}

void CourseBookDetailViewModel::setBookId(qint64 bookId) {
  // Writing the same id again must not clear the page and start over.
  if (bookId == bookId_) return;
  bookId_ = bookId;
  emit bookIdChanged();
  listenToBook();
}

void CourseBookDetailViewModel::setBookIdValue(const QVariant& bookId) {
  setBookId(routeIdOrNone(bookId));
}

void CourseBookDetailViewModel::listenToBook() {
  // The earlier listener has to go first, or updates of the previous material would still write
  // into the same fields.
  stopListening();
  loading_ = true;
  error_.clear();
  book_.reset();
  // Emitted before listening so that the page drops the old material at once, even if the new
  // provider has no value yet.
  emit bookChanged();
  listen(
      courseBookProvider(bookId_),
      [this](const rx::AsyncValue<std::optional<CourseBook>>& book) {
        // Checked before the value, so an error wins even if the provider still carries an earlier
        // value.
        if (book.hasError()) {
          loading_ = false;
          error_ = book.errorMessage();
          book_.reset();
        } else if (const std::optional<CourseBook>* row = book.valueOrNull()) {
          loading_ = false;
          error_.clear();
          // The row itself may be empty: the load succeeded but no such material exists. With
          // loading_ false and error_ empty, missing() then turns true.
          book_ = *row;
        } else if (!book_) {
          // A reload keeps the material shown.
          loading_ = true;
        }
        emit bookChanged();
      },
      rx::ListenOptions{.fireImmediately = true, .onError = {}});
}

QString CourseBookDetailViewModel::title() const { return book_ ? book_->title() : QString(); }

QString CourseBookDetailViewModel::subtitle() const {
  return book_ ? course_book_rules::detailSubtitle(*book_, l10n::tr()) : QString();
}

QString CourseBookDetailViewModel::rationale() const { return book_ ? book_->rationale() : QString(); }

bool CourseBookDetailViewModel::hasLocalFile() const { return book_ && course_book_rules::hasLocalFile(*book_); }

// hasLocalFile() also proves that book_ is set, so the dereference after it is valid.
bool CourseBookDetailViewModel::readable() const { return hasLocalFile() && course_book_rules::readableInApp(*book_); }

void CourseBookDetailViewModel::read() {
  if (!readable()) return;
  // readable() has just confirmed the book, and nothing suspends in between.
  context()->nav()->push(routes::courseBookReader(book_->courseId(), book_->id()));
}

void CourseBookDetailViewModel::openInOtherApp() {
  // The flow gets its own copy of the row, so an update or a change of bookId while it runs does
  // not alter what is shared.
  if (hasLocalFile()) runFlow(shareFile(*book_));
}

void CourseBookDetailViewModel::deleteBook() {
  if (book_) runFlow(confirmAndDelete(*book_));
}

void CourseBookDetailViewModel::back() { context()->nav()->pop(); }

QCoro::Task<void> CourseBookDetailViewModel::shareFile(CourseBook book) {
  // Context and container are fetched before the first await; after it, the coroutine uses only
  // these locals and its parameter, not the view model.
  const std::shared_ptr<ViewContext> context = this->context();
  rx::ProviderContainer* container = &this->container();
  const QString path = book.localPath();
  const std::shared_ptr<DataRoot> dataRoot = container->read(dataRootProvider);
  QCoro::Task<QString> rooting = dataRoot->path();
  const QString root = co_await std::move(rooting);
  // Only a file in the course's own folder is handed on: a row pointing elsewhere is not ours to show.
  bool handed = false;
  // The folder is built from the row's own course id. A material of course 7 whose path points
  // into the folder of course 8 is therefore not shared; it is logged and the user gets the
  // message below.
  if (course_book_files::liesInside(path, course_book_files::courseFolder(root, book.courseId()))) {
    const std::shared_ptr<SharePort> share = container->read(sharePortProvider);
    const QStringList paths{path};
    QCoro::Task<ShareResult> sharing = share->shareFiles(paths, std::nullopt, book.title(), std::nullopt);
    // Every result except unavailable counts as handed on, so the message below appears only when
    // sharing was not possible or the path was refused.
    handed = co_await std::move(sharing) != ShareResult::unavailable;
  } else {
    qCWarning(lcScreen).noquote() << "[screen] material" << book.id() << ": the file" << path
                                  << "lies outside its course folder and is not handed on";
  }
  if (!handed && context->mounted()) context->snacks()->showText(l10n::tr().cannotOpenUrl(path));
}

QCoro::Task<void> CourseBookDetailViewModel::confirmAndDelete(CourseBook book) {
  const std::shared_ptr<ViewContext> context = this->context();
  // The book is moved away here, so nothing after this line may read it.
  QCoro::Task<bool> deleting = confirmAndDeleteBook(context, &container(), std::move(book));
  if (!co_await std::move(deleting)) co_return;
  // The page may have been left while the deletion ran; going back then would close whatever page
  // is on top.
  if (context->mounted()) context->nav()->pop();
}
