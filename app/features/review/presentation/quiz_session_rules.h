#pragma once

#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>

// The quiz session's rules: its route's arguments, choosing and checking an answer, how each option row
// looks, the title and the score. Texts in the current interface language.
namespace quiz_session {

// What the session asks for: the course (-1 when the path held no number), whether only due points are
// asked, and the lectures to limit it to (none: the whole course; an empty set: no question).
struct QuizRoute {
  qint64 courseId = -1;
  bool dueOnly = false;
  std::optional<QSet<qint64>> lectureIds;

  bool operator==(const QuizRoute&) const = default;
};

// The route from the router's arguments {courseId, dueOnly, lectureIds}: a missing or non-numeric
// course id gives -1, `dueOnly` only a true flag, and no "lectureIds" key the whole course.
QuizRoute routeFrom(const QVariantMap& arguments);

// A tap on option `index`: a "multi" question adds or removes it, every other kind chooses it alone.
QSet<int> chosenAfterTap(const QSet<int>& chosen, int index, bool multi);

// Right exactly when the chosen options are the right ones.
bool isRight(const QSet<int>& chosen, const QSet<int>& correct);

enum class OptionState { plain, chosen, right, chosenWrong };

// Before submission a chosen option is highlighted; after it every right option is green and a chosen
// wrong one red.
OptionState optionState(int index, const QSet<int>& chosen, const QSet<int>& correct, bool answered);

// The state's name as the option row reads it: "plain", "chosen", "right" or "chosenWrong".
QString stateName(OptionState state);

// `multipleChoice` for "multi", `trueFalse` for "tf", `singleChoice` for every other type.
QString kindLabel(const QString& type);

// `quizProgress(position + 1, total)` while a question is shown; `quiz` while loading, without
// questions and on the result view.
QString title(int position, int total);

// The score in percent, halves up; 0 without questions.
int scorePercent(int correct, int total);

// The trophy goes with 80 percent or more.
bool earnsTrophy(int percent);

}  // namespace quiz_session
