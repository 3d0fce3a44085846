/*
 * Keeps a course's materials list in step with the providers and runs its upload and delete flows.
 * Setting a new course id restarts the listening, which clears the old course's state and fills
 * title and rows from the providers; the materials behind the rows are also kept in shown_, where
 * taps are looked up by id. The flows are coroutines that can outlast the page, so they hold the
 * view context and check that it is still mounted before showing a message.
 */
#include "features/course_books/presentation/course_books_view_model.h"

#include "core/router/route_id.h"
#include "core/router/routes.h"
#include "features/course_books/presentation/course_book_delete.h"
#include "features/course_books/presentation/course_book_rules.h"
#include "l10n/l10n.h"
#include "models/course_books_providers.h"
#include "models/course_providers.h"

#include <QVariantMap>

namespace {

const QStringList kRoles{QStringLiteral("bookId"), QStringLiteral("courseId"), QStringLiteral("title"),
                         QStringLiteral("subtitle"), QStringLiteral("hasLocalFile")};

QString detailLocation(const CourseBook& book) {
  return routes::courseBook(book.courseId(), book.id());
}

}  // namespace

CourseBooksViewModel::CourseBooksViewModel(QObject* parent) : ScreenViewModel(parent), books_(kRoles) {
  books_.setRowKey(QStringLiteral("bookId"));
  listenToCourse();
}

CourseBooksViewModel::CourseBooksViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent), books_(kRoles) {
  books_.setRowKey(QStringLiteral("bookId"));
  listenToCourse();
}

void CourseBooksViewModel::setCourseId(qint64 courseId) {
  if (courseId == courseId_) return;
  courseId_ = courseId;
  emit courseIdChanged();
  listenToCourse();
}

void CourseBooksViewModel::setCourseIdValue(const QVariant& courseId) {
  setCourseId(routeIdOrNone(courseId));
}

void CourseBooksViewModel::listenToCourse() {
  // The old subscriptions go first, so that a late value of the previous course cannot land in the
  // state reset below.
  stopListening();
  courseName_.reset();
  shown_.clear();
  books_.setLoading();
  emit titleChanged();
  emit busyChanged();

  const qint64 courseId = courseId_;
  const rx::ListenOptions now{.fireImmediately = true, .onError = {}};
  // The course's name only decorates the title: absent while the list loads or when it failed.
  listen(
      coursesListProvider,
      [this, courseId](const rx::AsyncValue<std::vector<Course>>& courses) {
        // A course missing from the list gives no name, and title() then falls back to the general
        // word for a course.
        std::optional<QString> name;
        if (const Course* course = courseIn(courses, courseId)) name = course->name();
        if (name == courseName_) return;
        courseName_ = name;
        emit titleChanged();
      },
      now);
  listen(
      courseBooksProvider(courseId),
      [this](const rx::AsyncValue<std::vector<CourseBook>>& books) {
        // An error empties shown_ even when an older value comes with it, so taps find no
        // material; a loading state without a value leaves it as it was.
        if (const std::vector<CourseBook>* list = books.valueOrNull(); list != nullptr && !books.hasError()) {
          shown_ = *list;
        } else if (books.hasError()) {
          shown_.clear();
        }
        const AppLocalizations& t = l10n::tr();
        books_.show(books, [&t](const CourseBook& book) {
          return QVariantMap{{QStringLiteral("bookId"), book.id()},
                             {QStringLiteral("courseId"), book.courseId()},
                             {QStringLiteral("title"), book.title()},
                             {QStringLiteral("subtitle"), course_book_rules::listSubtitle(book, t)},
                             {QStringLiteral("hasLocalFile"), course_book_rules::hasLocalFile(book)}};
        });
      },
      now);
  notifyOn(courseBooksBusyProvider(courseId), &CourseBooksViewModel::busyChanged);
}

QString CourseBooksViewModel::title() const {
  const AppLocalizations& t = l10n::tr();
  return courseName_.value_or(t.course()) + QStringLiteral(" · ") + t.relatedMaterials();
}

QString CourseBooksViewModel::busyText() const { return read(courseBooksBusyProvider(courseId_)).value_or(QString()); }

bool CourseBooksViewModel::busy() const { return read(courseBooksBusyProvider(courseId_)).has_value(); }

// Returns a copy, so that a flow can keep the material after the next value replaces shown_. An id
// that is not in the list gives nothing, and the tap then has no effect.
std::optional<CourseBook> CourseBooksViewModel::bookWithId(qint64 bookId) const {
  for (const CourseBook& book : shown_) {
    if (book.id() == bookId) return book;
  }
  return std::nullopt;
}

void CourseBooksViewModel::upload() { runFlow(uploadFiles()); }

void CourseBooksViewModel::openBook(qint64 bookId) {
  if (const std::optional<CourseBook> book = bookWithId(bookId)) context()->nav()->push(detailLocation(*book));
}

void CourseBooksViewModel::deleteBook(qint64 bookId) {
  if (const std::optional<CourseBook> book = bookWithId(bookId)) runFlow(confirmAndDelete(*book));
}

void CourseBooksViewModel::back() { context()->nav()->pop(); }

QCoro::Task<void> CourseBooksViewModel::uploadFiles() {
  const std::shared_ptr<ViewContext> context = this->context();
  rx::ProviderContainer* container = &this->container();
  const qint64 courseId = courseId_;
  const auto busyCell = courseBooksBusyProvider(courseId);
  // One import per course at a time.
  if (container->read(busyCell).has_value()) co_return;
  // The flow keeps the busy text alive while it runs, also when the page closes meanwhile, so that a
  // page opened again on the course still sees the import running.
  const rx::Subscription holdBusy = container->listen(busyCell, [](const std::optional<QString>&) {});
  const auto busy = container->read(busyCell.notifier);
  const std::shared_ptr<CourseBooksActions> actions = container->read(courseBooksActionsProvider);
  // No suspension lies between the busy check above and this line, so a second call finds the text
  // set and stops.
  busy->set(l10n::tr().uploading());
  std::optional<QString> failure;
  std::size_t imported = 0;
  // Caught here rather than left to the runner, because the busy text has to be cleared on failure
  // too; otherwise the course would still count as busy and refuse further uploads.
  try {
    QCoro::Task<std::vector<CourseBook>> importing = actions->pickAndImport(courseId);
    const std::vector<CourseBook> books = co_await std::move(importing);
    imported = books.size();
  } catch (...) {
    // The import's refusals carry their message for the user.
    failure = rx::errorText(std::current_exception());
  }
  // Cleared before the mounted check, since the import is over whether or not the page remains.
  busy->set(std::nullopt);
  if (!context->mounted()) co_return;
  // With no failure and nothing imported, no message is shown.
  if (failure) {
    context->snacks()->showText(*failure);
  } else if (imported > 0) {
    context->snacks()->showText(l10n::tr().materialsUploadedShort(int(imported)));
  }
}

// The material is taken by value, so it lives in the coroutine's frame and not in shown_, which
// may change while the question is open. A result of false ends the flow without a message.
QCoro::Task<void> CourseBooksViewModel::confirmAndDelete(CourseBook book) {
  const std::shared_ptr<ViewContext> context = this->context();
  QCoro::Task<bool> deleting = confirmAndDeleteBook(context, &container(), std::move(book));
  if (!co_await std::move(deleting)) co_return;
  if (context->mounted()) context->snacks()->showText(l10n::tr().materialDeletedSnack());
}
