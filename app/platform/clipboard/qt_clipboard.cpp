#include "platform/clipboard/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include <stdexcept>

QCoro::Task<void> QtClipboard::setText(QString text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) throw std::runtime_error("no clipboard: the application has no GUI");
  // Qt takes the selection at once; the clipboard answers other programs from this process from now on.
  clipboard->setText(text, QClipboard::Clipboard);
  co_return;
}
