#pragma once

#include <QRegularExpression>
#include <QString>

// Regular expressions written in ECMAScript syntax, compiled by QRegularExpression (PCRE2).
//
// The two dialects differ where it matters for our patterns: PCRE2 rejects "\uXXXX"; with Unicode
// properties its "\d" and "\w" take non-ASCII digits and letters, its "\s" takes U+0085 and misses
// U+FEFF; its "$" also matches before a final line feed, and its "." matches U+2028 and carriage returns.
// toPcre rewrites these constructs so that a pattern keeps its ECMAScript meaning:
//   \uXXXX, \u{X...}   ->  \x{XXXX}
//   \d \w \s           ->  [0-9]  [A-Za-z0-9_]  the ECMAScript white-space set (and \D \W \S negated)
//   \b \B              ->  ASCII word boundaries written with look-around
//   $                  ->  \z (no pattern here is multi-line)
//   .                  ->  any code point but a line terminator (\n, \r, U+2028, U+2029)
//   \v, [\b]           ->  the vertical tab, the backspace
// Inside a character class, "[" is escaped (PCRE2 would read "[:" as a POSIX class), "[]" matches
// nothing and "[^]" matches anything. A negated shorthand (\D, \W, \S) inside a class has no PCRE2
// spelling with the ECMAScript sets and is rejected with std::invalid_argument, as is a trailing
// backslash.
class EcmaRegex {
 public:
  enum class Case { Sensitive, Insensitive };
  // Compiling (with JIT) costs tens of microseconds per pattern; large sets of patterns of which a run
  // uses few are better compiled on their first match.
  enum class When { Now, OnFirstUse };

  static QString toPcre(const QString& ecmaSource);

  // Translates and compiles with Unicode properties (case-insensitive matching then follows Unicode
  // simple case folding). Check isValid() on the result.
  static QRegularExpression compile(const QString& ecmaSource, Case letterCase = Case::Sensitive,
                                    When when = When::Now);
};
