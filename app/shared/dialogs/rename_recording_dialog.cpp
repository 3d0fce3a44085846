#include "shared/dialogs/rename_recording_dialog.h"

#include "l10n/l10n.h"

QCoro::Task<std::optional<QString>> showRenameRecordingDialog(const ViewContext& context, QString title) {
  const AppLocalizations& t = l10n::tr();
  // The port is kept for as long as the dialog is open, even when the view goes meanwhile.
  const std::shared_ptr<DialogPort> dialogs = context.dialogPort();
  TextInputRequest request;
  request.title = t.renameRecording();
  request.label = t.recordingName();
  request.hint = t.recordingNameHint();
  request.initialText = std::move(title);
  request.cancelLabel = t.cancel();
  request.confirmLabel = t.save();
  request.emptyError = t.enterRecordingName();
  request.maxLength = kRecordingNameMaxLength;
  // Made in a statement of its own: the by-value request must not be built inside the co_await
  // (docs/toolchain-notes.md).
  QCoro::Task<std::optional<QString>> answer = dialogs->textInput(std::move(request));
  co_return co_await std::move(answer);
}
