/*
 * Shows a material's text in pieces, with two separate paths to the data. A listener keeps the row
 * for the title and the browser button, while load() fetches the row once and reads the file on a
 * background thread. The reading ends in either showPieces() or showError(), which keep the list
 * and the error message from being set together. After each suspension the loading flow checks
 * that the view model still exists and its page is mounted.
 */
#include "features/course_books/presentation/course_book_reader_view_model.h"

#include "core/background_call.h"
#include "core/router/route_id.h"
#include "features/course_books/presentation/course_book_rules.h"
#include "l10n/bidi_isolate.h"
#include "l10n/l10n.h"
#include "models/course_books_providers.h"
#include "platform/platform_providers.h"

#include <QPointer>
#include <QUrl>

namespace {

// Serves both as the list model's role and as the key in each row map, so the two cannot drift
// apart.
const QString kPieceRole = QStringLiteral("piece");

}  // namespace

CourseBookReaderViewModel::CourseBookReaderViewModel(QObject* parent)
    : ScreenViewModel(parent), pieces_(QStringList{kPieceRole}) {
  listenToBook();
}

CourseBookReaderViewModel::CourseBookReaderViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent), pieces_(QStringList{kPieceRole}) {
  listenToBook();
}

void CourseBookReaderViewModel::setBookId(qint64 bookId) {
  if (bookId == bookId_) return;
  bookId_ = bookId;
  emit bookIdChanged();
  listenToBook();
}

void CourseBookReaderViewModel::setBookIdValue(const QVariant& bookId) {
  setBookId(routeIdOrNone(bookId));
}

void CourseBookReaderViewModel::listenToBook() {
  stopListening();
  // Until the new row arrives, title() falls back to the general reading title and openReadUrl()
  // does nothing.
  book_.reset();
  emit bookChanged();
  // The app bar only: the title and the browser button follow the row; the text is loaded once.
  listen(
      courseBookProvider(bookId_),
      [this](const rx::AsyncValue<std::optional<CourseBook>>& book) {
        const std::optional<CourseBook>* row = book.valueOrNull();
        // An error counts as no row even if an earlier value is still there. The failure is not
        // reported here; this listener serves only the app bar.
        book_ = row != nullptr && !book.hasError() ? *row : std::nullopt;
        emit bookChanged();
      },
      rx::ListenOptions{.fireImmediately = true, .onError = {}});
}

QString CourseBookReaderViewModel::title() const { return book_ ? book_->title() : l10n::tr().reading(); }

QStringList CourseBookReaderViewModel::pieceTexts() const {
  QStringList texts;
  // Reads the texts back from the model's rows, so the result is what is shown: empty before the
  // load and after an error.
  for (const QVariantMap& row : pieces_.rows()) texts.append(row.value(kPieceRole).toString());
  return texts;
}

void CourseBookReaderViewModel::showPieces(QList<QVariantMap> rows) {
  loading_ = false;
  // Rows and error both change before the one signal, so a listener never sees new pieces beside
  // an old error.
  pieces_.setRows(std::move(rows));
  error_.reset();
  emit contentChanged();
}

void CourseBookReaderViewModel::showError(QString message) {
  loading_ = false;
  // Cleared so that no pieces from before remain under the message.
  pieces_.setRows({});
  error_ = std::move(message);
  emit contentChanged();
}

void CourseBookReaderViewModel::load() {
  // The first call finds false and goes on; later ones find true and return. The id must be set
  // before that first call, because loadText() reads it at its start and a later change does not
  // load the text again.
  if (std::exchange(started_, true)) return;
  runFlow(loadText());
}

void CourseBookReaderViewModel::openReadUrl() {
  if (book_ && !book_->readUrl().isEmpty()) runFlow(openUrl(book_->readUrl()));
}

void CourseBookReaderViewModel::back() { context()->nav()->pop(); }

QCoro::Task<void> CourseBookReaderViewModel::loadText() {
  // The view model can be destroyed while this coroutine is suspended. The QPointer then turns
  // null, and it has to be tested before any member is used.
  const QPointer<CourseBookReaderViewModel> self(this);
  const std::shared_ptr<ViewContext> context = this->context();
  const AppLocalizations& t = l10n::tr();
  // Waits for the provider's result instead of using book_, which may still be empty when load()
  // is called.
  QCoro::Task<std::optional<CourseBook>> finding = container().future(courseBookProvider(bookId_));
  const std::optional<CourseBook> book = co_await std::move(finding);
  if (!self || !context->mounted()) co_return;
  if (!book) {
    showError(t.bookNotFound());
    co_return;
  }
  try {
    // Read, checked, decoded and cut off the UI thread, rows and all: a material can be a large file.
    using Kind = course_book_rules::LocalText::Kind;
    struct Read {
      Kind kind;
      QList<QVariantMap> rows;
    };
    // Captures a copy of the row and nothing of the view model, so the background thread shares no
    // state with the UI thread.
    auto reading = [row = *book] {
      const course_book_rules::LocalText local = course_book_rules::readLocalText(row);
      Read read{local.kind, {}};
      read.rows.reserve(local.pieces.size());
      for (const QString& piece : local.pieces) read.rows.append(QVariantMap{{kPieceRole, piece}});
      return read;
    };
    QCoro::Task<Read> task = background::run(std::move(reading));
    Read read = co_await std::move(task);
    // Checked again because the page may have closed during the file read.
    if (!self || !context->mounted()) co_return;
    if (read.kind == Kind::text) {
      showPieces(std::move(read.rows));
    } else if (read.kind == Kind::tooLarge) {
      showError(t.bookTooLarge());
    } else if (read.kind == Kind::notText) {
      showError(t.bookNotText());
    } else {
      // What remains is a material without a readable local file. The read URL picks the message:
      // one that is empty or only blanks means there is no source at all, any other that it was
      // not downloaded.
      showError(book->readUrl().trimmed().isEmpty() ? t.bookNoSource() : t.bookNotDownloaded());
    }
  } catch (...) {
    // Failures from the background read arrive through the await above. The view model may be gone
    // by then, so the same check comes before showing them.
    if (self && context->mounted()) showError(rx::errorText(std::current_exception()));
  }
}

QCoro::Task<void> CourseBookReaderViewModel::openUrl(QString url) {
  const std::shared_ptr<ViewContext> context = this->context();
  // Strict mode rejects malformed text, where Qt's default tolerant mode would try to repair it.
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid()) co_return;
  const std::shared_ptr<UrlLauncher> launcher = container().read(urlLauncherProvider);
  QCoro::Task<bool> launching = launcher->launch(parsed);
  // The launcher opens only web addresses; any other is refused and said so.
  if (!co_await std::move(launching) && context->mounted()) context->snacks()->showText(l10n::tr().cannotOpenUrl(url));
}
