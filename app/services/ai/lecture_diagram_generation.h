#pragma once

#include "services/ai/lecture_diagram.h"

#include <QCoroTask>
#include <QString>

class AiCompletion;
class LectureSummaryResult;

// The brief a lecture diagram is drawn from: the summary's overview, its key points and its exam points
// (the model's, then the manual ones), each list as "- " lines.
QString lectureSummaryBrief(const LectureSummaryResult& summary);

// The diagram of a summary as a structure of at most six titled nodes with at most three points each.
// Throws AiChatException with aiNoDiagram when the reply holds no titled node; the model's failures and
// the JSON reader's pass through.
QCoro::Task<LectureDiagram> generateLectureDiagram(AiCompletion& completion, LectureSummaryResult summary);

// The diagram of a summary as a picture (Base64 text), as the image tool returns it.
QCoro::Task<QString> generateLectureDiagramImage(AiCompletion& completion, LectureSummaryResult summary);
