#pragma once

#include <QString>
#include <QStringView>

// A text built by appending pieces, for a reader that needs only the first `wanted` characters of the
// text trimmed: it tells when that is known, so the reader stops adding to it. Whatever is appended later
// cannot change those characters, so the reader's result, trimmed and clipped to `wanted`, is the same as
// had it gone on to the end. The length of the trimmed text is kept up to date piece by piece.
class BudgetedText {
 public:
  explicit BudgetedText(qsizetype wanted) : wanted_(wanted) {}

  // Adds a piece at the end.
  void append(QStringView piece);
  // Whether the trimmed text is longer than `wanted`.
  bool full() const { return trimmedLength() > wanted_; }

  // A point to go back to, for text that must be dropped should what it came from prove unreadable.
  struct Mark {
    qsizetype size = 0;
    qsizetype first = -1;
    qsizetype last = -1;
  };
  Mark mark() const { return {text_.size(), first_, last_}; }
  void dropAfter(const Mark& mark);

  QString take() { return std::move(text_); }

 private:
  qsizetype trimmedLength() const { return first_ < 0 ? 0 : last_ - first_ + 1; }

  qsizetype wanted_;
  QString text_;
  qsizetype first_ = -1;  // the first and the last character that trimming keeps; -1 while there is none
  qsizetype last_ = -1;
};
