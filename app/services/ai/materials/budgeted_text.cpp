/*
 * Appends pieces while tracking where the trimmed text begins and ends, and rolls back to a mark.
 */
#include "services/ai/materials/budgeted_text.h"

#include "core/text_trim.h"

void BudgetedText::append(QStringView piece) {
  const qsizetype offset = text_.size();
  text_ += piece;
  for (qsizetype i = piece.size() - 1; i >= 0; --i) {
    if (isTrimSpace(piece[i])) continue;
    last_ = offset + i;
    if (first_ < 0) {
      // Needs no bound: piece[i] already stops it.
      qsizetype j = 0;
      while (isTrimSpace(piece[j])) ++j;
      first_ = offset + j;
    }
    return;
  }
}

void BudgetedText::dropAfter(const Mark& mark) {
  text_.truncate(mark.size);
  first_ = mark.first;
  last_ = mark.last;
}
