#pragma once

#include "platform/clipboard/clipboard_port.h"

#include <QString>

namespace test_support {

// Keeps the text put on the clipboard; starts with something the user copied before.
class RecordingClipboard final : public ClipboardPort {
 public:
  QCoro::Task<void> setText(QString text) override {
    text_ = std::move(text);
    co_return;
  }
  QString text_ = QStringLiteral("what the user copied before");
};

}  // namespace test_support
