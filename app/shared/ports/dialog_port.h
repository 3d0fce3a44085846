#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// A confirmation dialog: a title, a body text and two buttons, a plain cancel button first and a filled
// confirm button second. Every text arrives ready for display (already localized); the dialog shows
// them as plain text.
struct ConfirmDialogRequest {
  QString title;
  QString body;
  QString cancelLabel;
  QString confirmLabel;
  // Whether a tap outside the dialog closes it (with no answer).
  bool dismissOnTapOutside = true;
  // A confirm button that deletes or discards something is red.
  bool destructive = false;

  bool operator==(const ConfirmDialogRequest&) const = default;
};

// A dialog asking for one text: a field (selected and focused when it opens) under the title, the cancel
// and the confirm button. The answer is trimmed; an empty text is refused by the dialog itself.
struct TextInputRequest {
  QString title;
  QString label;        // the field's name, shown above it; empty: none
  QString hint;         // the field's placeholder text
  QString initialText;  // shown selected
  QString cancelLabel;
  QString confirmLabel;
  QString emptyError;  // the error line under the field when the trimmed text is empty
  int maxLength = 0;  // characters; 0: no limit and no counter
  int minLines = 1;
  int maxLines = 1;  // 1: a one-line field, where Enter submits
  bool allowBlank = false;  // confirming a blank text closes with no answer instead of showing emptyError

  bool operator==(const TextInputRequest&) const = default;
};

// A dialog that only tells: the title, the body and one filled button that closes it.
struct MessageRequest {
  QString title;
  QString body;
  QString buttonLabel;

  bool operator==(const MessageRequest&) const = default;
};

// A sheet or dialog of a screen's own, named by its QML file below the module's root (for example
// "features/courses/presentation/CourseSheet.qml"). The view gets `arguments` and answers with its
// `finished(value)` signal.
struct NamedViewRequest {
  QString name;
  QVariantMap arguments;
  // Whether Escape and a tap outside close it (with no answer).
  bool dismissible = true;
  // Sheets only: the height as a fraction of the window; 0 sizes the sheet by its content.
  double heightFraction = 0;

  bool operator==(const NamedViewRequest&) const = default;
};

// A dialog that shows that something is running and cannot be closed by the user; the flow that opened
// it closes it (by `close()` or by destroying the handle).
class BusyDialog {
 public:
  virtual ~BusyDialog() = default;
  virtual void close() = 0;
};

// The dialogs a screen can show, as a port so that view models and the flows they run can be tested
// with scripted answers. Each call shows one modal dialog and finishes when it closes.
class DialogPort {
 public:
  virtual ~DialogPort() = default;

  // true: the confirm button; false: the cancel button; nothing: the dialog closed another way (a tap
  // outside when allowed, the back key, the screen going away).
  virtual QCoro::Task<std::optional<bool>> confirm(ConfirmDialogRequest request) = 0;
  // The trimmed, non-empty text; nothing when the dialog was cancelled or dismissed.
  virtual QCoro::Task<std::optional<QString>> textInput(TextInputRequest request) = 0;
  // Finishes when the dialog closes, by its button or otherwise.
  virtual QCoro::Task<void> message(MessageRequest request) = 0;
  // A bottom sheet: the value it finished with, nothing when it was dismissed.
  virtual QCoro::Task<std::optional<QVariant>> sheet(NamedViewRequest request) = 0;
  // A centred dialog of a screen's own: the value it finished with, nothing when it was dismissed.
  virtual QCoro::Task<std::optional<QVariant>> dialog(NamedViewRequest request) = 0;
  // Shows a busy dialog with `text` until the returned handle is closed or destroyed.
  virtual std::unique_ptr<BusyDialog> busy(QString text) = 0;
};
