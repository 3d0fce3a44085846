#pragma once

#include "shared/screen/screen_view_model.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

// The device-code dialog's state: whether the settings screen still polls its code (the dialog closes
// itself once it does not), and the copy of the code to the clipboard.
class DeviceCodeDialogViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool polling READ polling NOTIFY pollingChanged)

 public:
  explicit DeviceCodeDialogViewModel(QObject* parent = nullptr);
  explicit DeviceCodeDialogViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  bool polling() const;

  // Puts `code` on the clipboard; the dialog stays open.
  Q_INVOKABLE void copyCode(const QString& code);

 signals:
  void pollingChanged();
};
