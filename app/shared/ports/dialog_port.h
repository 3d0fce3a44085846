#pragma once

#include <QCoroTask>
#include <QString>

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

  bool operator==(const ConfirmDialogRequest&) const = default;
};

// The dialogs a screen can show, as a port so that view models and the flows they run can be tested
// with scripted answers. Each call shows one modal dialog and finishes when it closes.
class DialogPort {
 public:
  virtual ~DialogPort() = default;

  // true: the confirm button; false: the cancel button; nothing: the dialog closed another way (a tap
  // outside when allowed, the back key, the screen going away).
  virtual QCoro::Task<std::optional<bool>> confirm(ConfirmDialogRequest request) = 0;
};
