/*
 * Gives the quiz session its decisions as free functions that keep no state: the caller passes in
 * the choice, the right answers and the position, and gets a new value back. Route arguments are
 * cleaned up here once, choices are sets of option indexes, and rows get their look from those
 * sets.
 */
#include "features/review/presentation/quiz_session_rules.h"

#include "features/review/presentation/review_rules.h"
#include "l10n/l10n.h"

#include <QJSValue>
#include <QVariantList>

namespace quiz_session {

QuizRoute routeFrom(const QVariantMap& arguments) {
  QuizRoute route;
  bool isNumber = false;
  const qint64 courseId = arguments.value(QStringLiteral("courseId")).toLongLong(&isNumber);
  route.courseId = isNumber ? courseId : -1;
  route.dueOnly = arguments.value(QStringLiteral("dueOnly")).toBool();
  const auto lectures = arguments.constFind(QStringLiteral("lectureIds"));
  if (lectures != arguments.constEnd()) {
    // Through QML a list may arrive as a script value.
    const QVariant value =
        lectures->metaType() == QMetaType::fromType<QJSValue>() ? lectures->value<QJSValue>().toVariant() : *lectures;
    // Entries that are not numbers are skipped, so a list holding only such entries gives an empty
    // set, which is not the same as no list.
    QSet<qint64> ids;
    for (const QVariant& id : value.toList()) {
      const qint64 recordingId = id.toLongLong(&isNumber);
      if (isNumber) ids.insert(recordingId);
    }
    route.lectureIds = ids;
  }
  return route;
}

QSet<int> chosenAfterTap(const QSet<int>& chosen, int index, bool multi) {
  if (!multi) return {index};
  QSet<int> next = chosen;
  // `remove` reports whether the index was there, which makes this a toggle: with {0, 2} chosen, a
  // tap on 2 gives {0} and a tap on 1 gives {0, 1, 2}.
  if (!next.remove(index)) next.insert(index);
  return next;
}

bool isRight(const QSet<int>& chosen, const QSet<int>& correct) { return chosen == correct; }

OptionState optionState(int index, const QSet<int>& chosen, const QSet<int>& correct, bool answered) {
  const bool isChosen = chosen.contains(index);
  if (!answered) return isChosen ? OptionState::chosen : OptionState::plain;
  // Tested before the choice, so a right option the user missed shows too: with right {0, 2} and
  // chosen {0, 1}, rows 0 and 2 are right and row 1 is chosenWrong.
  if (correct.contains(index)) return OptionState::right;
  return isChosen ? OptionState::chosenWrong : OptionState::plain;
}

QString stateName(OptionState state) {
  switch (state) {
    case OptionState::plain:
      return QStringLiteral("plain");
    case OptionState::chosen:
      return QStringLiteral("chosen");
    case OptionState::right:
      return QStringLiteral("right");
    case OptionState::chosenWrong:
      return QStringLiteral("chosenWrong");
  }
  Q_UNREACHABLE();
}

QString kindLabel(const QString& type) {
  const AppLocalizations& t = l10n::tr();
  if (type == QLatin1String("multi")) return t.multipleChoice();
  if (type == QLatin1String("tf")) return t.trueFalse();
  return t.singleChoice();
}

QString title(int position, int total) {
  const AppLocalizations& t = l10n::tr();
  if (total <= 0 || position < 0 || position >= total) return t.quiz();
  return t.quizProgress(position + 1, total);
}

int scorePercent(int correct, int total) { return review_rules::percentHalfUp(correct, total); }

bool earnsTrophy(int percent) { return percent >= 80; }

}  // namespace quiz_session
