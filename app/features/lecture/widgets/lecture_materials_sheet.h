#pragma once

#include "data/schema/course_books_table.h"
#include "shared/ports/view_context.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <optional>

// The sheet that chooses which of a course's materials go along with a lecture's transcript when its AI
// content is generated, and that uploads further files into the course on the spot.
namespace lecture_materials {

// The sheet's QML file below the module's root.
inline constexpr char kSheetFile[] = "features/lecture/widgets/LectureMaterialsSheet.qml";

// The line under a material's title: its format in upper case (the stored one, else the extension of its
// local path; left out when both are empty), then its source ("Local" for "local"), joined by " · ".
QString materialSubtitle(const CourseBook& book);

// The confirm button: "Continue without materials" for none ticked, else "Generate with n materials".
QString confirmLabel(int ticked);

}  // namespace lecture_materials

// Opens the sheet for the course's materials, with the materials stored for the recording ticked. The
// ticked ids (possibly none) when the user confirms; nothing when the sheet is cancelled or dismissed.
// The sheet writes nothing but the uploaded materials; the caller stores the choice.
QCoro::Task<std::optional<QSet<qint64>>> showLectureMaterialsSheet(const ViewContext& context, qint64 courseId,
                                                                   qint64 recordingId);
