/*
 * Asks for confirmation and then deletes the material through the course-books actions, reducing
 * the outcome to a bool. The container is read only after the answer, so it has to outlive the
 * open dialog.
 */
#include "features/course_books/presentation/course_book_delete.h"

#include "core/log_categories.h"
#include "l10n/l10n.h"
#include "models/course_books_providers.h"

QCoro::Task<bool> confirmAndDeleteBook(std::shared_ptr<ViewContext> context, rx::ProviderContainer* container,
                                       CourseBook book) {
  const AppLocalizations& t = l10n::tr();
  ConfirmDialogRequest request{.title = t.deleteMaterialConfirm(),
                               .body = book.title(),
                               .cancelLabel = t.cancel(),
                               .confirmLabel = t.deleteLabel(),
                               .destructive = true};
  const std::shared_ptr<DialogPort> dialogs = context->dialogPort();
  QCoro::Task<std::optional<bool>> asking = dialogs->confirm(std::move(request));
  // The answer is optional: a dialog closed without one compares unequal to true just like a plain
  // no, so only an explicit yes deletes.
  if (co_await std::move(asking) != true) co_return false;
  const std::shared_ptr<CourseBooksActions> actions = container->read(courseBooksActionsProvider);
  // Copied out first, since the book is moved into deleteBook() and the log line below still needs
  // its id.
  const qint64 bookId = book.id();
  try {
    QCoro::Task<void> deleting = actions->deleteBook(std::move(book));
    co_await std::move(deleting);
  } catch (...) {
    // The dialog is already closed and the material stays where it was shown.
    qCWarning(lcScreen).noquote() << "[screen] material" << bookId
                                  << "was not deleted:" << rx::errorText(std::current_exception());
    co_return false;
  }
  co_return true;
}
