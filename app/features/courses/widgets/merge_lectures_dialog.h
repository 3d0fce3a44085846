#pragma once

#include "data/schema/recordings_table.h"
#include "shared/ports/view_context.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The dialog that confirms a merge of lectures and names the merged lecture.
namespace merge_lectures_dialog {

// The module path of the dialog.
inline constexpr char kView[] = "features/courses/widgets/MergeLecturesDialog.qml";

// The longest name the field takes.
inline constexpr int kNameMaxLength = 80;

// The lectures sorted by creation time, oldest first (equal times keep their order).
std::vector<Recording> oldestFirst(std::vector<Recording> lectures);

// One line of the dialog: "M/d HH:mm", two spaces and the title.
QString lectureLine(const Recording& lecture);

// The field's text trimmed, or nothing when that leaves nothing (the dialog then shows
// `enterMergedName`).
std::optional<QString> submittedName(const QString& text);

}  // namespace merge_lectures_dialog

// Opens the merge dialog for the lectures (listed oldest first, the name field holding `mergedTitle` of
// the oldest one's title) and returns the name it was closed with, trimmed; nothing when it was
// cancelled or dismissed.
QCoro::Task<std::optional<QString>> showMergeLecturesDialog(const ViewContext& context, std::vector<Recording> lectures);
