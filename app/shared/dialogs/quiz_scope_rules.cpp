/*
 * Stateless functions over the offered lectures and the ticked ids, so a caller passes both lists
 * on each call. A choice starts with initialChoice, changes through withChoice and becomes the
 * sheet's answer in result. That answer then goes to quizLocation, where an empty list means no
 * restriction.
 */
#include "shared/dialogs/quiz_scope_rules.h"

#include "core/router/routes.h"
#include "l10n/l10n.h"

#include <QStringList>

#include <algorithm>

namespace quiz_scope {

QList<qint64> initialChoice(const std::vector<QuizScope>& scopes) {
  QList<qint64> ids;
  for (const QuizScope& scope : scopes) {
    // A recording id that occurs twice is taken once, as in withChoice, so the choice holds no
    // duplicates.
    if (!ids.contains(scope.recording.id())) ids.append(scope.recording.id());
  }
  return ids;
}

bool allChosen(const std::vector<QuizScope>& scopes, const QList<qint64>& chosen) {
  // True for an empty scope list; chosen ids that are not offered make no difference.
  return std::all_of(scopes.begin(), scopes.end(),
                     [&chosen](const QuizScope& scope) { return chosen.contains(scope.recording.id()); });
}

QList<qint64> withChoice(QList<qint64> chosen, qint64 recordingId, bool ticked) {
  if (ticked) {
    if (!chosen.contains(recordingId)) chosen.append(recordingId);
  } else {
    chosen.removeAll(recordingId);
  }
  return chosen;
}

int chosenQuestionCount(const std::vector<QuizScope>& scopes, const QList<qint64>& chosen) {
  int count = 0;
  for (const QuizScope& scope : scopes) {
    // Counts per offered scope, so a chosen id that is no longer offered adds nothing.
    if (chosen.contains(scope.recording.id())) count += scope.questionCount;
  }
  return count;
}

QString startLabel(const std::vector<QuizScope>& scopes, const QList<qint64>& chosen) {
  const AppLocalizations& t = l10n::tr();
  if (scopes.empty()) return t.startQuiz();
  return t.startQuizInScope(chosenQuestionCount(scopes, chosen));
}

bool canStart(const std::vector<QuizScope>& scopes, const QList<qint64>& chosen) {
  return scopes.empty() || !chosen.isEmpty();
}

QList<qint64> result(const std::vector<QuizScope>& scopes, const QList<qint64>& chosen) {
  // With lectures 5 and 7 offered, the choice {7, 5} gives an empty list and {7} gives {7}.
  if (scopes.empty() || allChosen(scopes, chosen)) return {};
  return chosen;
}

QString quizLocation(qint64 courseId, const QList<qint64>& lectureIds) {
  return routes::quiz(courseId, lectureIds);
}

QString subtitle(const QDateTime& createdAt, int questionCount) {
  const QDate date = createdAt.toLocalTime().date();
  // QString::arg writes ASCII digits whatever the interface language.
  const QString day = QStringLiteral("%1/%2/%3")
                          .arg(date.year())
                          .arg(date.month(), 2, 10, QLatin1Char('0'))
                          .arg(date.day(), 2, 10, QLatin1Char('0'));
  return day + QStringLiteral(" · ") + l10n::tr().questionCount(questionCount);
}

}  // namespace quiz_scope
