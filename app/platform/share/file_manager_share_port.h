#pragma once

// The share port on Linux desktops: shows the file selected in the desktop's file manager through the
// session bus (org.freedesktop.FileManager1.ShowItems), from where the user can send it on. When no file
// manager answers, the result is "unavailable".

#include "platform/share/share_port.h"

#include <QDBusConnection>

class FileManagerSharePort final : public SharePort {
 public:
  explicit FileManagerSharePort(QDBusConnection bus = QDBusConnection::sessionBus());

  QCoro::Task<ShareResult> shareFiles(QStringList paths, std::optional<QString> type, std::optional<QString> subject,
                                     std::optional<QRectF> anchor) override;

 private:
  QDBusConnection bus_;
};
