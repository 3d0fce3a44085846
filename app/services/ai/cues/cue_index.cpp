#include "services/ai/cues/cue_index.h"

#include <algorithm>

namespace {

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

void CueIndex::analyse(const QString& source, std::vector<char16_t>* characters, std::vector<quint32>* pairs) {
  int depth = 0;
  qsizetype i = 0;
  const qsizetype n = source.size();
  // The previous atom when it was a required literal at the top level, for pairs.
  std::optional<char16_t> previous;
  while (i < n) {
    const QChar c = source[i];
    std::optional<QChar> literal;
    bool atom = true;  // anything that consumes text, or may, breaks a pair
    qsizetype next = i + 1;
    if (c == u'\\') {
      next = skipEscape(source, i, literal);
      // \b and \B assert without consuming; every other escape is an atom
      if (!literal && i + 1 < n && (source[i + 1] == u'b' || source[i + 1] == u'B')) atom = false;
    } else if (c == u'[') {
      // A class is one atom and requires no particular character.
      while (next < n && source[next] != u']') next += source[next] == u'\\' ? 2 : 1;
      next = std::min(n, next + 1);
    } else if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      --depth;
    } else if (c == u'|') {
      if (depth == 0) {  // either side may match alone
        if (characters) characters->clear();
        if (pairs) pairs->clear();
        return;
      }
    } else if (c == u'^' || c == u'$') {
      atom = false;
    } else if (c == u'.') {
      // the dot requires nothing in particular
    } else if (!isQuantifier(c)) {
      literal = c;
    }
    const bool quantified = next < n && isQuantifier(source[next]);
    const bool optional = quantified && allowsZero(source, next);
    if (quantified) next = skipQuantifier(source, next);
    if (depth > 0 || c == u')') {
      // Inside a group nothing is required (it may be an alternative or a negative look-around), and a
      // group breaks any pair around it.
      previous.reset();
      i = next;
      continue;
    }
    if (literal && !optional && !literal->isSurrogate()) {
      const char16_t folded = literal->toCaseFolded().unicode();
      if (characters) characters->push_back(folded);
      if (previous && pairs) pairs->push_back(static_cast<quint32>(*previous) << 16 | folded);
      // a repeated literal ("a+") still stands right before what follows its last repetition
      previous = folded;
    } else if (atom) {
      previous.reset();
    }
    i = next;
  }
}

std::vector<char16_t> CueIndex::requiredCharacters(const QString& source) {
  std::vector<char16_t> characters;
  analyse(source, &characters, nullptr);
  return characters;
}

std::vector<QString> CueIndex::requiredPairs(const QString& source) {
  std::vector<quint32> pairs;
  analyse(source, nullptr, &pairs);
  std::vector<QString> texts;
  for (quint32 pair : pairs) {
    const QChar both[] = {QChar(static_cast<char16_t>(pair >> 16)), QChar(static_cast<char16_t>(pair & 0xFFFF))};
    texts.emplace_back(both, 2);
  }
  return texts;
}

CueIndex::CueIndex(const QList<ExamCue>& cues) {
  required_.reserve(static_cast<size_t>(cues.size()));
  for (int k = 0; k < cues.size(); ++k) {
    Requirements r;
    analyse(cues[k].source(), &r.characters, &r.pairs);
    if (r.characters.empty()) {
      unindexed_.push_back(k);
    } else {
      byFirstRequired_[r.characters.front()].push_back(k);
    }
    std::sort(r.characters.begin(), r.characters.end());
    r.characters.erase(std::unique(r.characters.begin(), r.characters.end()), r.characters.end());
    std::sort(r.pairs.begin(), r.pairs.end());
    r.pairs.erase(std::unique(r.pairs.begin(), r.pairs.end()), r.pairs.end());
    required_.push_back(std::move(r));
  }
}

std::vector<int> CueIndex::candidates(const QString& text) const {
  std::vector<char16_t> present;
  std::vector<quint32> adjacent;
  present.reserve(static_cast<size_t>(text.size()));
  adjacent.reserve(static_cast<size_t>(text.size()));
  char16_t before = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t folded = text[i].toCaseFolded().unicode();
    present.push_back(folded);
    if (i > 0) adjacent.push_back(static_cast<quint32>(before) << 16 | folded);
    before = folded;
  }
  std::sort(present.begin(), present.end());
  present.erase(std::unique(present.begin(), present.end()), present.end());
  std::sort(adjacent.begin(), adjacent.end());
  adjacent.erase(std::unique(adjacent.begin(), adjacent.end()), adjacent.end());

  std::vector<int> found = unindexed_;
  for (char16_t c : present) {
    const auto bucket = byFirstRequired_.constFind(c);
    if (bucket == byFirstRequired_.cend()) continue;
    for (int k : bucket.value()) {
      const Requirements& r = required_[static_cast<size_t>(k)];
      if (std::includes(present.begin(), present.end(), r.characters.begin(), r.characters.end()) &&
          std::includes(adjacent.begin(), adjacent.end(), r.pairs.begin(), r.pairs.end())) {
        found.push_back(k);
      }
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

QStringList CueIndex::labelsIn(const QList<ExamCue>& cues, const QString& text) const {
  QStringList labels;
  for (int k : candidates(text)) {
    const ExamCue& cue = cues[k];
    if (cue.matchesIn(text) && !labels.contains(cue.label())) labels.append(cue.label());
  }
  return labels;
}
