/*
 * Runs the dialog's connection test and announces its flag, message and outcome together, once
 * when a test starts and once when it ends.
 */
#include "features/me/widgets/whisper_server_dialog_view_model.h"

#include "features/me/presentation/whisper_probe.h"

#include <QPointer>

#include <exception>

WhisperServerDialogViewModel::WhisperServerDialogViewModel(QObject* parent) : ScreenViewModel(parent) {}

WhisperServerDialogViewModel::WhisperServerDialogViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent) {}

void WhisperServerDialogViewModel::probe(const QString& address) { runFlow(probeFlow(address)); }

QCoro::Task<void> WhisperServerDialogViewModel::probeFlow(QString address) {
  if (probing_) co_return;
  const QPointer<WhisperServerDialogViewModel> self(this);
  probing_ = true;
  // The previous result is cleared before the signal, so it is not shown beside the running test.
  message_.clear();
  succeeded_ = false;
  emit probeChanged();
  std::exception_ptr failure;
  WhisperProbeResult result;
  try {
    auto probing = whisper_probe::_probeWhisperLargeV3(std::move(address));
    result = co_await std::move(probing);
  } catch (...) {
    // The exception is held until the flag is cleared; leaving here would keep the dialog busy and
    // make it ignore later tests.
    failure = std::current_exception();
  }
  if (!self) co_return;  // the dialog closed meanwhile
  self->probing_ = false;
  self->message_ = result.message;
  self->succeeded_ = result.ok;
  emit self->probeChanged();
  if (failure) std::rethrow_exception(failure);
}
