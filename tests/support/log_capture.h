#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace test_support {

// Collects every message Qt logs while it lives (instead of printing them), then restores the handler
// that was installed before. One capture at a time.
class LogCapture {
 public:
  LogCapture() {
    lines().clear();
    warnings().clear();
    previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
      lines() << message;
      if (type == QtWarningMsg) warnings() << message;
    });
  }
  ~LogCapture() { qInstallMessageHandler(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The messages logged since the capture began, in order.
  static QStringList& lines() {
    static QStringList captured;
    return captured;
  }
  // Only the warnings among them.
  static QStringList& warnings() {
    static QStringList captured;
    return captured;
  }

 private:
  QtMessageHandler previous_;
};

}  // namespace test_support
