#pragma once

#include "services/ai/lecture_summary_result.h"

#include <QString>
#include <QStringList>

#include <optional>

// How the lecture page combines a freshly generated summary or diagram with the summary stored for the
// lecture, and the note its success message carries about the practice questions; apart from the view
// model so that tables of cases can test them.
namespace lecture_summary {

// A regenerated summary as it is stored: the AI fields of `fresh`; the manual exam points, the diagram
// picture (also an empty one) and, when it has one, the diagram structure of `stored`; the output
// language `outputTag`. Without a stored summary the manual exam points are empty.
LectureSummaryResult mergeSummary(const std::optional<LectureSummaryResult>& stored, const LectureSummaryResult& fresh,
                                  const QString& outputTag);

// `base` with the picture of `drawn` and, when `drawn` has one, its diagram structure: a diagram drawn
// from an older summary lands on the summary as stored now.
LectureSummaryResult mergeDiagram(const LectureSummaryResult& base, const LectureSummaryResult& drawn);

// The points practice questions are written for: the model's exam points, then the manual ones.
QStringList examPointsForQuiz(const LectureSummaryResult& summary);

// The note appended to the success message: a failure's note when the questions failed (`failure` is
// the error's text), else nothing for no question written, else how many were added.
QString quizNote(int written, const std::optional<QString>& failure = std::nullopt);

}  // namespace lecture_summary
