#pragma once

#include "models/quiz_scope.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <vector>

// The quiz scope sheet's rules. `scopes` are the lectures offered (newest first); `chosen` the recording
// ids ticked, in the order they were ticked.
namespace quiz_scope {

// The first choice: every offered lecture, in list order.
QList<qint64> initialChoice(const std::vector<QuizScope>& scopes);

// "All" is ticked when every offered lecture is chosen.
bool allChosen(const std::vector<QuizScope>& scopes, const QList<qint64>& chosen);

// Ticking appends the id (once), unticking removes it.
QList<qint64> withChoice(QList<qint64> chosen, qint64 recordingId, bool ticked);

// The sum of the question counts of the chosen lectures.
int chosenQuestionCount(const std::vector<QuizScope>& scopes, const QList<qint64>& chosen);

// `startQuiz` without scopes, else `startQuizInScope` with the chosen lectures' questions.
QString startLabel(const std::vector<QuizScope>& scopes, const QList<qint64>& chosen);

// Disabled only when there are scopes and none is chosen.
bool canStart(const std::vector<QuizScope>& scopes, const QList<qint64>& chosen);

// What the sheet closes with: an empty list (the whole course) without scopes or with "All" ticked,
// else the chosen ids in the order they were ticked.
QList<qint64> result(const std::vector<QuizScope>& scopes, const QList<qint64>& chosen);

// "/review/quiz/<courseId>", with "?lectures=" and the ids joined by "," for a non-empty list.
QString quizLocation(qint64 courseId, const QList<qint64>& lectureIds);

// A lecture row's subtitle: its creation date in local time as year/month/day (year unpadded, month
// and day in two digits, ASCII digits in every language), " · " and `questionCount`.
QString subtitle(const QDateTime& createdAt, int questionCount);

}  // namespace quiz_scope
