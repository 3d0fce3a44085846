#pragma once

#include <QCoroTask>
#include <QString>

// The system clipboard: text put there stays available to other programs.
class ClipboardPort {
 public:
  virtual ~ClipboardPort() = default;

  // Replaces the clipboard's content with `text`; done when the clipboard holds it.
  virtual QCoro::Task<void> setText(QString text) = 0;
};
