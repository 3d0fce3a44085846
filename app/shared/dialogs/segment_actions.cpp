/*
 * Runs the dialogs for editing, deleting and AI-correcting one transcript segment and hands the
 * outcome back to the caller, keeping no state between calls. The edit and delete dialogs each
 * fill a request, wait for the dialog port's answer and reduce it to a text or a yes/no. The
 * correction chains consent, computation, preview and applying, and a refusal or a closed page
 * ends the chain at that point.
 */
#include "shared/dialogs/segment_actions.h"

#include "core/rx/async_value.h"
#include "l10n/bidi_isolate.h"
#include "l10n/l10n.h"
#include "services/ai/ai_key_missing_exception.h"
#include "services/consent/consent_store.h"

#include <QStringList>

namespace segment_actions {

std::optional<QString> editResult(const QString& original, const std::optional<QString>& value) {
  if (!value) return std::nullopt;
  const QString trimmed = value->trimmed();
  // Both sides are trimmed, so an edit that only adds or removes outer white space writes nothing:
  // " abc " against "abc" gives no value.
  if (trimmed.isEmpty() || trimmed == original.trimmed()) return std::nullopt;
  return trimmed;
}

QString deleteBody(const QString& text) {
  constexpr qsizetype kMaxLines = 6;
  // Trimmed before the split, so blank lines at either end do not use up the six lines.
  const QString trimmed = l10n::displayText(text).trimmed();
  if (trimmed.isEmpty()) return l10n::tr().cannotUndo();
  const QStringList lines = trimmed.split(QLatin1Char('\n'));
  // Six lines pass unchanged; of seven, the first six stay and the ellipsis follows the sixth
  // directly, without a line of its own. Only line breaks count, so one long paragraph is not cut.
  if (lines.size() <= kMaxLines) return trimmed;
  return lines.mid(0, kMaxLines).join(QLatin1Char('\n')) + QChar(0x2026);
}

}  // namespace segment_actions

QCoro::Task<std::optional<QString>> showSegmentEditDialog(std::shared_ptr<ViewContext> context, QString text) {
  const AppLocalizations& t = l10n::tr();
  // The port is kept for as long as the dialog is open, even when the page goes meanwhile.
  const std::shared_ptr<DialogPort> dialogs = context->dialogPort();
  TextInputRequest request;
  request.title = t.editSegment();
  request.hint = t.segmentText();
  // Copied, not moved: `text` is compared with the answer after the dialog closes.
  request.initialText = text;
  request.cancelLabel = t.cancel();
  request.confirmLabel = t.save();
  request.minLines = 3;
  request.maxLines = 8;
  // A blank text may be confirmed here; editResult then turns it into no value, the same outcome
  // as Cancel.
  request.allowBlank = true;
  // Made in a statement of its own: the by-value request must not be built inside the co_await
  // (docs/toolchain-notes.md).
  QCoro::Task<std::optional<QString>> asking = dialogs->textInput(std::move(request));
  const std::optional<QString> answer = co_await std::move(asking);
  co_return segment_actions::editResult(text, answer);
}

QCoro::Task<bool> confirmDeleteSegmentDialog(std::shared_ptr<ViewContext> context, QString text) {
  const AppLocalizations& t = l10n::tr();
  const std::shared_ptr<DialogPort> dialogs = context->dialogPort();
  ConfirmDialogRequest request;
  request.title = t.deleteSegmentConfirm();
  request.body = segment_actions::deleteBody(text);
  request.cancelLabel = t.cancel();
  request.confirmLabel = t.deleteLabel();
  request.destructive = true;
  QCoro::Task<std::optional<bool>> asking = dialogs->confirm(std::move(request));
  const std::optional<bool> answer = co_await std::move(asking);
  // A dismissed dialog gives no answer and counts as a refusal, so nothing is deleted without an
  // explicit yes.
  co_return answer.value_or(false);
}

QCoro::Task<bool> showSegmentCorrectConfirmDialog(std::shared_ptr<ViewContext> context, QString corrected,
                                                  QString original) {
  const std::shared_ptr<DialogPort> dialogs = context->dialogPort();
  NamedViewRequest request;
  request.name = QStringLiteral("shared/dialogs/SegmentCorrectDialog.qml");
  // Shown, not edited: the texts without directional formatting (the correction applied is `corrected`).
  request.arguments = QVariantMap{{QStringLiteral("original"), l10n::displayText(original)},
                                  {QStringLiteral("corrected"), l10n::displayText(corrected)}};
  QCoro::Task<std::optional<QVariant>> asking = dialogs->dialog(std::move(request));
  const std::optional<QVariant> answer = co_await std::move(asking);
  // Only the Apply button answers the boolean true.
  co_return answer.has_value() && answer->typeId() == QMetaType::Bool && answer->toBool();
}

QCoro::Task<void> runSegmentGrammarCorrection(std::shared_ptr<ViewContext> context, QString original,
                                              std::function<QCoro::Task<QString>()> computeCorrection,
                                              std::function<QCoro::Task<void>(QString)> applyCorrection,
                                              std::function<void(const QString&)> showMessage) {
  // Consent comes before computeCorrection is even called, so without it the computation never
  // starts. This wait lies outside the try block, so a failure here goes to the caller and not to
  // showMessage.
  QCoro::Task<bool> consent = ConsentStore::ensureLlmConsent(*context);
  if (!co_await std::move(consent)) co_return;
  try {
    QCoro::Task<QString> computing = computeCorrection();
    const QString corrected = co_await std::move(computing);
    // The page may have closed during the computation; its result is then dropped without a
    // preview or a message.
    if (!context->mounted()) co_return;
    // What is compared, shown and stored is the trimmed text, as with every manual edit: a reply with a
    // line break around it must not reach the transcript with it.
    const QString trimmed = corrected.trimmed();
    if (trimmed == original.trimmed()) {
      showMessage(l10n::tr().noCorrectionNeeded());
      co_return;
    }
    QCoro::Task<bool> asking = showSegmentCorrectConfirmDialog(context, trimmed, original);
    const bool apply = co_await std::move(asking);
    // Checked again because the preview is a second wait. Apply on a page that has gone meanwhile
    // writes nothing.
    if (!apply || !context->mounted()) co_return;
    // A failure while applying ends in the same handlers as one while computing.
    QCoro::Task<void> applying = applyCorrection(trimmed);
    co_await std::move(applying);
  } catch (const AiKeyMissingException& error) {
    // This handler must stand before the catch-all, which would otherwise report a missing key as
    // a failed correction, without the way to the settings. Handlers cannot contain co_await, so
    // both only make plain calls.
    if (context->mounted()) showGrammarKeyMissingSnack(*context, error.message());
  } catch (...) {
    if (context->mounted()) showMessage(l10n::tr().correctionFailed(rx::errorText(std::current_exception())));
  }
}

void showGrammarKeyMissingSnack(const ViewContext& context, const QString& message) {
  SnackRequest request;
  request.text = message;
  request.actionLabel = l10n::tr().goToSettings();
  // Captures the navigator by value, not `context`: that reference may no longer be valid when the
  // button is pressed after this call has returned.
  request.onAction = [nav = context.nav()] { nav->push(QString::fromLatin1(kAiSettingsLocation)); };
  request.pointsTo = QString::fromLatin1(kAiSettingsLocation);
  context.snacks()->show(std::move(request));
}

void showGrammarSnack(const ViewContext& context, const QString& message) { context.snacks()->showText(message); }
