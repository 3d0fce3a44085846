#pragma once

#include "shared/ports/view_context.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The edit, AI-correction and delete actions on one transcript segment, shared by the recording screen
// (live segments) and the lecture timeline (stored rows). They read and write no data themselves: the
// caller passes the operations on its own segments. Each takes the page's view context and keeps it
// across its waits; after every wait it checks that the page is still shown before it shows anything.

namespace segment_actions {

// What an edit dialog's answer writes: nothing when there is none, when the trimmed answer is empty or
// when it equals the trimmed original; else the trimmed answer.
std::optional<QString> editResult(const QString& original, const std::optional<QString>& value);

// The body of the delete question: the trimmed text as shown (l10n::displayText) cut to six lines (an
// ellipsis marking the cut), or `cannotUndo` when the trimmed text is empty.
QString deleteBody(const QString& text);

}  // namespace segment_actions

// The "Edit" dialog: a text area of 3 to 8 lines holding the segment's text, Cancel and Save; Save on a
// blank text closes it like Cancel. Gives the text to write (segment_actions::editResult) or nothing.
QCoro::Task<std::optional<QString>> showSegmentEditDialog(std::shared_ptr<ViewContext> context, QString text);

// Asks whether to delete the segment (red Delete button); true only for Delete.
QCoro::Task<bool> confirmDeleteSegmentDialog(std::shared_ptr<ViewContext> context, QString text);

// Shows the original and the corrected text of a segment with Cancel and Apply; true only for Apply.
QCoro::Task<bool> showSegmentCorrectConfirmDialog(std::shared_ptr<ViewContext> context, QString corrected,
                                                  QString original);

// The AI correction of one segment: asks for the language-model consent (refused: ends silently), runs
// `computeCorrection`, says `noCorrectionNeeded` through `showMessage` when the trimmed correction equals
// the trimmed original, else shows the preview and, on Apply, hands the trimmed correction to
// `applyCorrection`. A missing AI key ends in the persistent key-missing snack bar, any other failure
// in `correctionFailed` through `showMessage`. Once the page is gone nothing more is shown or applied.
QCoro::Task<void> runSegmentGrammarCorrection(std::shared_ptr<ViewContext> context, QString original,
                                              std::function<QCoro::Task<QString>()> computeCorrection,
                                              std::function<QCoro::Task<void>(QString)> applyCorrection,
                                              std::function<void(const QString&)> showMessage);

// A snack bar with `message` and the action `goToSettings` opening the AI settings: timed like the
// others (long enough to reach its button), and gone once the AI settings show.
void showGrammarKeyMissingSnack(const ViewContext& context, const QString& message);
// A plain snack bar with `message`.
void showGrammarSnack(const ViewContext& context, const QString& message);

// The AI settings page the key-missing snack bar opens.
inline constexpr char kAiSettingsLocation[] = "/me/ai-settings";
