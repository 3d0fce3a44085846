#pragma once

#include "shared/ports/view_context.h"

#include <QCoroTask>
#include <QList>
#include <QVariant>

#include <memory>
#include <optional>

// The module path of the quiz scope sheet.
inline constexpr char kQuizScopeSheet[] = "shared/dialogs/QuizScopeSheet.qml";

// The sheet's answer as recording ids: an empty list is the whole course. Nothing for an answer that is
// not a list of numbers.
std::optional<QList<qint64>> quizScopeFromAnswer(const QVariant& answer);

// Opens the quiz scope sheet of the course over the calling view and, when it closes with a scope while
// that view is still shown, pushes the course's quiz ("/review/quiz/<id>", with "?lectures=" for chosen
// lectures). Dismissing the sheet pushes nothing.
QCoro::Task<void> showQuizScopeSheet(std::shared_ptr<ViewContext> context, qint64 courseId);
