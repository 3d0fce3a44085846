#pragma once

#include "platform/share/share_port.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

namespace test_support {

// Records what was handed to the share sheet and answers with a set result.
class RecordingSharePort final : public SharePort {
 public:
  struct Call {
    QStringList paths;
    std::optional<QString> type;
    std::optional<QString> subject;
    std::optional<QRectF> anchor;
  };
  QList<Call> calls;
  ShareResult answer = ShareResult::success;

  QCoro::Task<ShareResult> shareFiles(QStringList paths, std::optional<QString> type, std::optional<QString> subject,
                                     std::optional<QRectF> anchor) override {
    calls.append({paths, type, subject, anchor});
    co_return answer;
  }
};

}  // namespace test_support
