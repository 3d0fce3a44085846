#pragma once

// Port to the system's share sheet: hands files to it, anchored at a rectangle of the screen where the
// platform places sheets that way. Linux has no share sheet; its adaptor shows the file in the desktop's
// file manager instead.

#include <QCoroTask>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

enum class ShareResult { success, dismissed, unavailable };

class SharePort {
 public:
  virtual ~SharePort() = default;

  // `type` is the files' MIME type and `subject` a title, where the platform uses them.
  virtual QCoro::Task<ShareResult> shareFiles(QStringList paths, std::optional<QString> type,
                                             std::optional<QString> subject, std::optional<QRectF> anchor) = 0;
};
