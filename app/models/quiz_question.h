#pragma once

#include "data/schema/quiz_items_table.h"

#include <QSet>
#include <QString>
#include <QStringList>

// One stored question ready to show in a quiz session: its row, the option texts in display order, the
// zero-based positions of the right options and the explanation ("" when there is none).
struct QuizQuestion {
  QuizItem item;
  QStringList options;
  QSet<int> correct;
  QString explanation;

  // Several options may be chosen only when the stored type is exactly "multi".
  bool isMulti() const { return item.type() == QStringLiteral("multi"); }

  friend bool operator==(const QuizQuestion&, const QuizQuestion&) = default;
};
