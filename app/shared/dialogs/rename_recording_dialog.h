#pragma once

#include "shared/ports/view_context.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// Asks for a recording's new name in the view's text dialog: the current title selected in the field,
// at most 80 characters, a blank name refused. The trimmed, non-empty name (possibly the old one; the
// caller decides whether to write), or nothing when the user cancelled or dismissed the dialog.
QCoro::Task<std::optional<QString>> showRenameRecordingDialog(const ViewContext& context, QString title);

// The longest recording name the dialog accepts.
inline constexpr int kRecordingNameMaxLength = 80;
