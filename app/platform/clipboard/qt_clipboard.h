#pragma once

#include "platform/clipboard/clipboard_port.h"

// The clipboard of the running QGuiApplication (the X11 or Wayland clipboard on Linux). Needs a GUI
// application; the text is owned by this process until another program takes the clipboard.
class QtClipboard final : public ClipboardPort {
 public:
  QCoro::Task<void> setText(QString text) override;
};
