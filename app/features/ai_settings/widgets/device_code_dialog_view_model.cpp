/*
 * Mirrors the polling flag into a QML property, with a change signal that lets the dialog notice
 * the end of polling, and hands the code to the clipboard port. The flag is only read here;
 * whoever runs the polling sets it.
 */
#include "features/ai_settings/widgets/device_code_dialog_view_model.h"

#include "features/ai_settings/providers/device_code_polling.h"
#include "platform/platform_providers.h"

DeviceCodeDialogViewModel::DeviceCodeDialogViewModel(QObject* parent) : ScreenViewModel(parent) {
  notifyOn(deviceCodePollingProvider, &DeviceCodeDialogViewModel::pollingChanged);
}

DeviceCodeDialogViewModel::DeviceCodeDialogViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent) {
  notifyOn(deviceCodePollingProvider, &DeviceCodeDialogViewModel::pollingChanged);
}

bool DeviceCodeDialogViewModel::polling() const { return read(deviceCodePollingProvider); }

void DeviceCodeDialogViewModel::copyCode(const QString& code) {
  const std::shared_ptr<ClipboardPort> clipboard = read(clipboardProvider);
  // Run as a flow because setting the clipboard text is asynchronous and the QML caller does not
  // wait for it.
  runFlow(clipboard->setText(code));
}
