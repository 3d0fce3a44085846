#pragma once

#include "shared/ports/dialog_port.h"

class ScreenHost;

// The dialog port of the running application: each dialog is asked of the window's `DialogHost` through
// the screen host and finishes with the answer the host gives back.
class QmlDialogPort final : public DialogPort {
 public:
  explicit QmlDialogPort(ScreenHost& host);

  QCoro::Task<std::optional<bool>> confirm(ConfirmDialogRequest request) override;
  QCoro::Task<std::optional<QString>> textInput(TextInputRequest request) override;
  QCoro::Task<void> message(MessageRequest request) override;
  QCoro::Task<std::optional<QVariant>> sheet(NamedViewRequest request) override;
  QCoro::Task<std::optional<QVariant>> dialog(NamedViewRequest request) override;
  std::unique_ptr<BusyDialog> busy(QString text) override;

 private:
  QCoro::Task<std::optional<QVariant>> ask(QString kind, QVariantMap request);

  ScreenHost& host_;
};
