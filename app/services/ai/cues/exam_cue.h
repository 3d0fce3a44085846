#pragma once

#include <QRegularExpression>
#include <QString>

// One spoken phrase of a cue lexicon with its compiled pattern. Patterns are ECMAScript sources matched
// case-insensitively (Unicode simple case folding), anywhere in a text.
class ExamCue {
 public:
  // Per-character: every code point of the label, escaped, with any white space (or none) allowed
  // between two of them. For scripts written without spaces, whose recognisers space words at random.
  static ExamCue cjk(const QString& label);

  // Bounded words: the words of the label (split at single spaces) joined by white space, a straight
  // apostrophe also matching the typographic one, and no letter, digit or combining mark allowed to
  // touch the phrase on either side.
  static ExamCue words(const QString& label);

  // A cue with its own pattern source.
  static ExamCue pattern(const QString& label, const QString& source);

  // The word with every character that has a meaning in the pattern syntax preceded by a backslash.
  static QString escape(const QString& word);

  // The escaped words of a label, split at each single space.
  static QStringList escapedWords(const QString& label);

  // The source of a left-bounded-words pattern: as `words`, but the phrase may end inside a word
  // ("report" also finds "reports" and "reporting").
  static QString leftBounded(const QString& label);

  // "(?<![\p{L}\p{N}\p{M}])": nothing word-like right before.
  static const QString& wordStart();
  // "(?![\p{L}\p{N}\p{M}])": nothing word-like right after.
  static const QString& wordEnd();

  // The phrase exactly as listed, letter case included.
  const QString& label() const { return label_; }
  // The ECMAScript source of the pattern.
  const QString& source() const { return source_; }
  const QRegularExpression& regex() const { return regex_; }

  bool matchesIn(const QString& text) const { return regex_.match(text).hasMatch(); }

 private:
  ExamCue(QString label, QString source);

  QString label_;
  QString source_;
  QRegularExpression regex_;
};
