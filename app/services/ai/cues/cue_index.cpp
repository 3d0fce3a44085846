#include "services/ai/cues/cue_index.h"

#include <algorithm>

namespace {

char16_t folded(QChar c) {
  return c.toCaseFolded().unicode();
}

bool isQuantifier(QChar c) {
  return c == u'*' || c == u'?' || c == u'+' || c == u'{';
}

// Whether a quantifier starting at `source[i]` allows zero repetitions ("*", "?", "{0", "{0,").
bool allowsZero(const QString& source, qsizetype i) {
  const QChar q = source[i];
  if (q == u'*' || q == u'?') return true;
  if (q == u'{') return i + 1 < source.size() && source[i + 1] == u'0';
  return false;
}

// Skips a quantifier starting at `source[i]` ("*", "+", "?", "{n,m}", each optionally followed by the
// lazy "?"); returns the position after it.
qsizetype skipQuantifier(const QString& source, qsizetype i) {
  if (source[i] == u'{') {
    const qsizetype close = source.indexOf(u'}', i);
    i = close < 0 ? source.size() : close + 1;
  } else {
    ++i;
  }
  if (i < source.size() && source[i] == u'?') ++i;
  return i;
}

// Skips an escape starting at the backslash `source[i]`; returns the position after it and, through
// `literal`, the character it stands for when it is an escaped punctuation character.
qsizetype skipEscape(const QString& source, qsizetype i, std::optional<QChar>& literal) {
  literal.reset();
  if (i + 1 >= source.size()) return source.size();
  const QChar e = source[i + 1];
  if ((e == u'p' || e == u'P' || e == u'u' || e == u'x' || e == u'k') && i + 2 < source.size() &&
      (source[i + 2] == u'{' || source[i + 2] == u'<')) {
    const QChar close = source[i + 2] == u'{' ? u'}' : u'>';
    const qsizetype end = source.indexOf(close, i + 2);
    return end < 0 ? source.size() : end + 1;
  }
  if (e == u'u') return std::min(source.size(), i + 6);
  if (e == u'x') return std::min(source.size(), i + 4);
  if (e == u'c') return std::min(source.size(), i + 3);
  if (!e.isLetterOrNumber()) literal = e;
  return i + 2;
}

}  // namespace

std::vector<char16_t> CueIndex::requiredCharacters(const QString& source) {
  std::vector<char16_t> required;
  int depth = 0;
  qsizetype i = 0;
  const qsizetype n = source.size();
  while (i < n) {
    const QChar c = source[i];
    std::optional<QChar> literal;
    qsizetype next = i + 1;
    if (c == u'\\') {
      next = skipEscape(source, i, literal);
    } else if (c == u'[') {
      // A class is one atom and requires no particular character.
      next = i + 1;
      while (next < n && source[next] != u']') next += source[next] == u'\\' ? 2 : 1;
      next = std::min(n, next + 1);
    } else if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      --depth;
    } else if (c == u'|') {
      if (depth == 0) return {};  // either side may match alone
    } else if (c == u'^' || c == u'$' || c == u'.') {
      // anchors and the dot require nothing in particular
    } else if (!isQuantifier(c)) {
      literal = c;
    }
    const bool quantified = next < n && isQuantifier(source[next]);
    const bool optional = quantified && allowsZero(source, next);
    if (quantified) next = skipQuantifier(source, next);
    if (literal && depth == 0 && !optional && !literal->isSurrogate()) required.push_back(folded(*literal));
    i = next;
  }
  return required;
}

CueIndex::CueIndex(const QList<ExamCue>& cues) {
  required_.reserve(static_cast<size_t>(cues.size()));
  for (int k = 0; k < cues.size(); ++k) {
    std::vector<char16_t> chars = requiredCharacters(cues[k].source());
    if (chars.empty()) {
      unindexed_.push_back(k);
    } else {
      byFirstRequired_[chars.front()].push_back(k);
    }
    std::sort(chars.begin(), chars.end());
    chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
    required_.push_back(std::move(chars));
  }
}

std::vector<int> CueIndex::candidates(const QString& text) const {
  std::vector<char16_t> present;
  present.reserve(static_cast<size_t>(text.size()));
  for (QChar c : text) present.push_back(folded(c));
  std::sort(present.begin(), present.end());
  present.erase(std::unique(present.begin(), present.end()), present.end());

  std::vector<int> found = unindexed_;
  for (char16_t c : present) {
    const auto bucket = byFirstRequired_.constFind(c);
    if (bucket == byFirstRequired_.cend()) continue;
    for (int k : bucket.value()) {
      const auto& chars = required_[static_cast<size_t>(k)];
      if (std::includes(present.begin(), present.end(), chars.begin(), chars.end())) found.push_back(k);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}
