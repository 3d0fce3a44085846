/*
 * Turns phrases into ECMAScript pattern sources and keeps label, source and expression together in
 * one cue. The factories differ only in the source they build; each ends in the private
 * constructor, which sets up the case-insensitive expression.
 */
#include "services/ai/cues/exam_cue.h"

#include "core/ecma_regex.h"

// Members are initialised in declaration order, so `source_` must stay declared before `regex_`,
// which is built from it.
ExamCue::ExamCue(QString label, QString source)
    : label_(std::move(label)),
      source_(std::move(source)),
      // Of the 1,165 cue patterns a transcript needs only those whose characters occur in it; each is
      // compiled on its first match.
      regex_(EcmaRegex::compile(source_, EcmaRegex::Case::Insensitive, EcmaRegex::When::OnFirstUse)) {}

QString ExamCue::escape(const QString& word) {
  static const QString special = QStringLiteral("^$\\.*+?()[]{}|/");
  QString out;
  out.reserve(word.size() + 4);
  for (QChar c : word) {
    if (special.contains(c)) out += u'\\';
    out += c;
  }
  return out;
}

QStringList ExamCue::escapedWords(const QString& label) {
  // Empty parts are kept: two spaces in a row give an empty word, and joining with `\s+` then
  // demands at least two white-space characters there.
  QStringList words = label.split(u' ');
  for (QString& word : words) word = escape(word);
  return words;
}

const QString& ExamCue::wordStart() {
  static const QString pattern = QStringLiteral("(?<![\\p{L}\\p{N}\\p{M}])");
  return pattern;
}

const QString& ExamCue::wordEnd() {
  static const QString pattern = QStringLiteral("(?![\\p{L}\\p{N}\\p{M}])");
  return pattern;
}

ExamCue ExamCue::cjk(const QString& label) {
  QStringList characters;
  for (qsizetype i = 0; i < label.size();) {
    // One code point: a surrogate pair stays together.
    const bool pair = label[i].isHighSurrogate() && i + 1 < label.size() && label[i + 1].isLowSurrogate();
    const qsizetype length = pair ? 2 : 1;
    characters.append(escape(label.mid(i, length)));
    i += length;
  }
  // The label "AB" becomes `A\s*B`, which matches "AB" as well as "A B".
  return ExamCue(label, characters.join(QStringLiteral("\\s*")));
}

QString ExamCue::leftBounded(const QString& label) {
  QStringList words = escapedWords(label);
  // Done after escaping, otherwise the brackets of the inserted class would be escaped too and
  // match literally.
  for (QString& word : words) word.replace(u'\'', QStringLiteral("['’]"));
  return wordStart() + words.join(QStringLiteral("\\s+"));
}

ExamCue ExamCue::words(const QString& label) {
  return ExamCue(label, leftBounded(label) + wordEnd());
}

ExamCue ExamCue::pattern(const QString& label, const QString& source) {
  return ExamCue(label, source);
}
