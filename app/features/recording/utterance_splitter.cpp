/*
 * Turns the recogniser's running text, which grows, shrinks, repeats itself and restarts, into
 * finished lines and a remaining draft. ingest hands each text to absorb, which reconciles it with
 * draft_ and lastInput_; cut then takes sentences off the draft and gives them to placePiece.
 * placePiece records lines in emitted_, which absorb reads to take repeated lines out of later
 * texts. A draft from another listen waits in carry_ only from absorb to the cut of the same
 * ingest. flush hands out the rest and clears all of this state.
 */
#include "features/recording/utterance_splitter.h"

#include "features/recording/utterance_text.h"

#include <algorithm>

using utterance_text::firstStableSentenceEnd;
using utterance_text::isConjunction;
using utterance_text::isOrphanFollowOn;
using utterance_text::isSameListen;
using utterance_text::isWhiteSpace;
using utterance_text::join;
using utterance_text::norm;
using utterance_text::overlapJoin;
using utterance_text::overlaps;
using utterance_text::shouldAttachPiece;
using utterance_text::stripPiece;
using utterance_text::trim;
using utterance_text::trimLeadingPunct;
using utterance_text::trimLeft;

namespace {

// Length at which a cut is searched beyond the first sentence end: a line may grow to three times the
// chosen length to keep a conjunction or a short sentence with its predecessor.
constexpr int kExtensionFactor = 3;

// The cut position for a draft longer than maxChars: the furthest stable sentence end within maxChars
// (else the first one beyond), extended over following pieces that belong to it.
std::optional<qsizetype> cutForLimit(const QString& s, int maxChars) {
  // With maxChars 10 and sentence ends at 6, 9 and 15 the candidate is 9; with a single end at 15
  // it comes from `first`. Without a sentence end there is no cut, so a draft can outgrow the
  // limit.
  std::optional<qsizetype> candidate;
  std::optional<qsizetype> first;
  qsizetype position = 0;
  while (position < s.size()) {
    const auto end = firstStableSentenceEnd(QStringView(s).sliced(position));
    if (!end) break;
    position += *end;
    if (!first) first = position;
    if (position > maxChars) break;
    candidate = position;
  }
  if (!candidate) candidate = first;
  if (!candidate) return std::nullopt;

  while (*candidate < s.size()) {
    const QStringView behind = QStringView(s).sliced(*candidate);
    qsizetype skipped = 0;
    while (skipped < behind.size() && isWhiteSpace(behind[skipped])) ++skipped;
    const QStringView rest = behind.sliced(skipped);
    const qsizetype restStart = *candidate + skipped;
    if (!isConjunction(rest) && !isOrphanFollowOn(rest)) break;
    const auto end = firstStableSentenceEnd(rest);
    if (!end) break;
    candidate = restStart + *end;
    // Tested after the cut has moved, so the sentence that crosses the bound is still included:
    // with maxChars 120 the search stops once the cut lies past 360.
    if (*candidate > qsizetype(kExtensionFactor) * maxChars) break;
  }
  return candidate;
}

}  // namespace

// Members are initialised in their declared order: `text` must be declared before `trimmed`, and
// `trimmed` before `tail`, as each is computed from the one before.
UtteranceSplitter::EmittedLine::EmittedLine(QString line)
    : text(std::move(line)),
      trimmed(trim(text)),
      norm(utterance_text::norm(text)),
      tail(trim(QStringView(trimmed).last(std::min<qsizetype>(32, trimmed.size())))) {}

void UtteranceSplitter::appendEmitted(const QString& line) { emitted_.emplace_back(line); }

void UtteranceSplitter::replaceLastEmitted(const QString& line) { emitted_.back() = EmittedLine(line); }

SplitResult UtteranceSplitter::ingest(const QString& text, int maxChars) {
  const QString trimmed = trim(text);
  // Blank input leaves lastInput_ alone, so the next text is still compared with the last real
  // one.
  if (trimmed.isEmpty()) return SplitResult{{}, draft_, std::nullopt};
  absorb(trimmed);
  return cut(false, maxChars);
}

SplitResult UtteranceSplitter::flush() {
  SplitResult result;
  const QString last = trim(draft_);
  if (!last.isEmpty()) result.finals.append(last);
  reset();
  return result;
}

void UtteranceSplitter::reset() {
  draft_.clear();
  lastInput_.clear();
  carry_.reset();
  emitted_.clear();
}

// The draft and the emitted lines stay. Without a last input the next text cannot pass for growth
// or withdrawal.
void UtteranceSplitter::beginNewCycle() { lastInput_.clear(); }

SplitResult UtteranceSplitter::forceSplitComplete() { return cut(true, 0); }

bool UtteranceSplitter::draftHasCompleteSentence(const QString& text) const {
  return firstStableSentenceEnd(trim(text)).has_value();
}

void UtteranceSplitter::absorb(const QString& text) {
  if (lastInput_.isEmpty() && draft_.isEmpty()) {
    draft_ = text;  // first text
  } else if (!lastInput_.isEmpty() && text.startsWith(lastInput_)) {
    // Only the new end is added: after "A. B", the text "A. B C" adds " C", so a line already cut
    // from the draft does not come back.
    draft_ += QStringView(text).sliced(lastInput_.size());  // growth
  } else if (!lastInput_.isEmpty() && lastInput_.startsWith(text) && !isRestartPrefix(text)) {
    // The recogniser withdrew words: the draft loses as many code units, down to empty.
    const qsizetype removed = lastInput_.size() - text.size();
    if (removed > draft_.size()) {
      draft_.clear();
    } else {
      draft_.chop(removed);
    }
  } else if (isStaleOldSession(text)) {
    return;  // a late report of an earlier session: nothing changes, the last input included
  } else if (!isSameListen(lastInput_, text) && !isRestartPrefix(text)) {
    // A new listen cycle.
    if (text.size() < 20) {
      lastInput_ = text;
      return;
    }
    QString stripped = text;
    std::optional<QString> strippedNorm;
    for (const EmittedLine& line : emitted_) {
      QString next = stripPiece(stripped, line.trimmed, line.norm, strippedNorm);
      if (next.size() != stripped.size()) {
        stripped = std::move(next);
        // The cached normal form belongs to the text before the strip and must go with it.
        strippedNorm.reset();
      }
    }
    // From the surest match to the weakest: lines taken out exactly, then by their tails or total
    // length, then an overlap with the draft, and last the whole text.
    if (stripped.size() < text.size()) {
      draft_ = mergeHold(draft_, stripped);
    } else if (const auto fuzzy = fuzzyStripAll(text)) {
      draft_ = mergeHold(draft_, *fuzzy);
    } else if (const auto joined = emitted_.empty() ? std::nullopt : overlapJoin(draft_, text)) {
      draft_ = *joined;
    } else {
      draft_ = mergeHold(draft_, text);
    }
  } else {
    draft_ = stripEmitted(text);  // a revision of the current listen
  }
  // The full text is kept, not the draft, because the next report is compared with what the
  // recogniser sent.
  lastInput_ = text;
}

SplitResult UtteranceSplitter::cut(bool force, int maxChars) {
  SplitResult result;
  const auto cutAt = [&](qsizetype position) {
    const QString piece = trim(QStringView(draft_).first(position));
    draft_ = trimLeft(QStringView(draft_).sliced(position));
    placePiece(piece, result);
  };

  // The carried draft was heard before the present one, so it is placed first to keep the lines in
  // order.
  if (carry_) {
    const QString carried = *std::exchange(carry_, std::nullopt);
    if (!carried.isEmpty()) placePiece(carried, result);
  }
  if (force) {
    while (const auto end = firstStableSentenceEnd(draft_)) cutAt(*end);
  } else {
    while (draft_.size() > maxChars) {
      const auto position = cutForLimit(draft_, maxChars);
      if (!position) break;
      cutAt(*position);
    }
  }
  // Even a draft within the limit gives up a leading sentence that belongs to the previous line;
  // otherwise it would open the next line.
  while (!draft_.isEmpty() && !emitted_.empty()) {
    const auto end = firstStableSentenceEnd(draft_);
    if (!end || !shouldAttachPiece(draft_)) break;
    cutAt(*end);
  }
  result.draft = draft_;
  return result;
}

void UtteranceSplitter::placePiece(const QString& piece, SplitResult& result) {
  if (piece.isEmpty() || isNearDupe(piece)) return;
  if (shouldAttachPiece(piece)) {
    // A final of this call is extended in place, and its emitted_ entry is rebuilt to stay equal
    // to it. With no finals yet, the last emitted line came from an earlier call, so the addition
    // is reported through `attach`, which therefore always concerns a line before this call's
    // finals.
    if (!result.finals.isEmpty()) {
      result.finals.last() = join(result.finals.last(), piece);
      replaceLastEmitted(result.finals.last());
      return;
    }
    if (!emitted_.empty()) {
      if (emitted_.back().text.endsWith(piece)) return;
      replaceLastEmitted(join(emitted_.back().text, piece));
      result.attach = result.attach ? join(*result.attach, piece) : piece;
      return;
    }
  }
  result.finals.append(piece);
  appendEmitted(piece);
}

bool UtteranceSplitter::isRestartPrefix(const QString& s) const {
  if (emitted_.empty() || s.size() < 16) return false;
  const QString& first = emitted_.front().text;
  // Compares 16 to 24 code units: a first line of 20 is compared whole, while one of 10 can never
  // match.
  const qsizetype p = std::min({qsizetype(24), first.size(), s.size()});
  return p >= 16 && s.startsWith(QStringView(first).first(p));
}

bool UtteranceSplitter::isStaleOldSession(const QString& s) const {
  if (draft_.isEmpty() || s.size() < 24 || !isRestartPrefix(s) || overlaps(s, draft_)) return false;
  if (!lastInput_.isEmpty() && (s.startsWith(lastInput_) || isSameListen(lastInput_, s))) return false;
  return true;
}

std::optional<QString> UtteranceSplitter::fuzzyStripAll(const QString& text) const {
  if (emitted_.empty()) return std::nullopt;
  // The newest line is tried first, since what follows its tail is the least repeated text. Lines
  // too short to identify a place are passed over.
  for (auto line = emitted_.crbegin(); line != emitted_.crend(); ++line) {
    if (line->trimmed.size() < 16 || line->tail.size() < 12) continue;
    const qsizetype at = text.indexOf(line->tail);
    if (at >= 0) return trimLeft(QStringView(text).sliced(at + line->tail.size()));
  }
  if (isRestartPrefix(text)) {
    // The length of all emitted lines joined with one space.
    qsizetype joined = qsizetype(emitted_.size()) - 1;
    for (const EmittedLine& line : emitted_) joined += line.text.size();
    // Lines of 30 and 40 join to 71: a text of 90 keeps what follows the first 71, while one of 79
    // or less counts as fully emitted and gives an empty string, unlike nullopt, which means no
    // match.
    if (text.size() > joined + 8) return trimLeft(QStringView(text).sliced(std::min(joined, text.size())));
    return QString();
  }
  return std::nullopt;
}

QString UtteranceSplitter::stripEmitted(const QString& text) const {
  const QString original = trimLeft(text);
  QString t = original;
  std::optional<QString> tNorm;
  qsizetype altered = 0;
  for (const EmittedLine& line : emitted_) {
    QString next = stripPiece(t, line.trimmed, line.norm, tNorm);
    if (next != t) {
      ++altered;
      t = std::move(next);
      tNorm.reset();
    }
  }
  if (!emitted_.empty() && altered < qsizetype(emitted_.size())) {
    if (auto fuzzy = fuzzyStripAll(text)) t = std::move(*fuzzy);
  }
  // No emitted line was recognised, so the text cannot be told apart from them and the draft
  // stands.
  if (altered == 0 && t == original && !emitted_.empty()) return draft_;
  if (isConjunction(t) && !draft_.isEmpty()) return draft_;
  return trimLeadingPunct(t);
}

QString UtteranceSplitter::mergeHold(const QString& a, const QString& b) {
  if (a.isEmpty()) return b;
  const qsizetype at = b.indexOf(a);
  // Drops what precedes the draft: "world. How" held against "Hello world. How are" gives "world.
  // How are".
  if (at >= 0) return b.sliced(at);
  if (a.contains(b) && b.size() >= 20) return a;
  if (auto joined = overlapJoin(a, b)) return *joined;
  if (isSameListen(a, b)) return a.size() > b.size() ? a : b;
  // The earlier draft belongs to another listen: it is set aside and placed at the next cut.
  const QString set = trim(a);
  if (!set.isEmpty()) carry_ = set;
  return b;
}

// Short pieces must match exactly. Longer ones also match on equal normal forms, or on an equal
// opening of 24 to 28 units with similar lengths: 30 against 40 gives 0.75 and can match, 30
// against 50 gives 0.6 and cannot.
bool UtteranceSplitter::isNearDupe(const QString& piece) const {
  const QString np = norm(piece);
  if (np.size() < 16) {
    return std::any_of(emitted_.cbegin(), emitted_.cend(), [&](const EmittedLine& line) { return line.text == piece; });
  }
  for (const EmittedLine& line : emitted_) {
    if (line.text == piece) return true;
    const QString& nl = line.norm;
    if (nl.size() >= 16 && nl == np) return true;
    const qsizetype shorter = std::min(nl.size(), np.size());
    const qsizetype b = std::min<qsizetype>(28, shorter);
    if (b >= 24 && QStringView(nl).first(b) == QStringView(np).first(b) &&
        double(shorter) / double(std::max(nl.size(), np.size())) >= 0.65) {
      return true;
    }
  }
  return false;
}
