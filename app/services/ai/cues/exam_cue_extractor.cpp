/*
 * Finds the transcript segments that contain an exam cue or a score, works out what each is about,
 * and combines these hits with a given list of exam points. `extract` takes cues and score from a
 * segment, then its topic: the text left without cues and scores, filled up from a neighbour when
 * too short. `norm` supplies the compact form in which `mergeHits` and `covers` compare topics.
 * `promptBlock` writes the hits out for a prompt, and `mergeExamPoints` puts them together with
 * the points.
 */
#include "services/ai/cues/exam_cue_extractor.h"

#include "core/ecma_regex.h"
#include "core/text_trim.h"
#include "services/ai/ai_prompts.h"
#include "services/ai/cues/cue_index.h"
#include "services/ai/cues/exam_cue_lexicon.h"

#include <QHash>

#include <vector>

namespace {

constexpr int kTopicMinChars = 8;
constexpr int kClauseMinChars = 4;
constexpr int kPointMinChars = 4;
constexpr int kUnusedPointsMax = 10;
// Length of the shared run, in characters of the normalised texts, that makes a point cover a
// topic.
constexpr int kCoverRun = 8;

const QRegularExpression& spaceRun() {
  static const QRegularExpression pattern = EcmaRegex::compile(QStringLiteral("\\s+"));
  return pattern;
}

const QRegularExpression& substanceEdges() {
  static const QRegularExpression pattern =
      EcmaRegex::compile(QStringLiteral("^[，。、；：:…,．.\\s]+|[，。、；：:…,．.\\s]+$"));
  return pattern;
}

const QRegularExpression& clauseBreak() {
  // An ASCII full stop breaks only before white space or at the end of the text, so a number such
  // as "3.5" stays in one piece.
  static const QRegularExpression pattern = EcmaRegex::compile(QStringLiteral("[。！？!?\\n]|\\.(?=\\s|$)"));
  return pattern;
}

const QRegularExpression& clauseEdges() {
  static const QRegularExpression pattern = EcmaRegex::compile(QStringLiteral("^[，、；：:\\s]+|[，、；：:\\s]+$"));
  return pattern;
}

const QRegularExpression& leadingTag() {
  static const QRegularExpression pattern = EcmaRegex::compile(QStringLiteral("^\\[[^\\]]*\\]\\s*"));
  return pattern;
}

// The index hands out positions in `ExamCueLexicon::all()`, so they must be looked up in that same
// list, as `cuesIn` and `stripCues` do.
const CueIndex& examCueIndex() {
  static const CueIndex index(ExamCueLexicon::all());
  return index;
}

}  // namespace

// The substances of a transcript's segments and the nearest segments with substance, each computed once
// on first need, so that topics of many short segments in a row stay linear in the transcript's length.
class ExamCueExtractor::Segments {
 public:
  // The texts are held by reference, so the list must outlive this object.
  explicit Segments(const QStringList& texts)
      : texts_(texts),
        substances_(static_cast<size_t>(texts.size())),
        earlier_(static_cast<size_t>(texts.size()), kUnknown),
        later_(static_cast<size_t>(texts.size()), kUnknown) {}

  int size() const { return static_cast<int>(texts_.size()); }

  // The returned reference stays valid while other segments are computed, because the vector keeps
  // its size after construction.
  const QString& substance(int i) {
    auto& slot = substances_[static_cast<size_t>(i)];
    if (!slot) slot = ExamCueExtractor::substance(texts_[i]);
    return *slot;
  }

  // A segment has a last clause exactly when its substance is not empty (the clause falls back to the
  // whole substance, which is already trimmed).
  bool hasClause(int i) { return !substance(i).isEmpty(); }

  QString clause(int i) { return ExamCueExtractor::lastClause(substance(i)); }

  // The nearest segment before i with a clause, or -1.
  int earlierWithClause(int i) { return nearest(i, -1, earlier_); }
  // The nearest segment after i with a clause, or -1.
  int laterWithClause(int i) { return nearest(i, +1, later_); }

 private:
  static constexpr int kUnknown = -2;

  // memo[k] holds the answer for segment k once known. Walks from i in `step` direction until a segment
  // with a clause or a known answer, then records the answer for every segment passed on the way.
  int nearest(int i, int step, std::vector<int>& memo) {
    // With a clause in segment 0 and none in 1 to 3, a backward walk from 3 passes 3, 2 and 1,
    // finds 0 and records it for all three. A later walk from 4 then stops at 3, whose answer is
    // known.
    std::vector<int> passed;
    int k = i;
    int answer = -1;
    while (true) {
      if (memo[static_cast<size_t>(k)] != kUnknown) {
        answer = memo[static_cast<size_t>(k)];
        break;
      }
      passed.push_back(k);
      const int next = k + step;
      // Past either end of the transcript the answer stays -1. It is recorded as well and differs
      // from `kUnknown`, so a fruitless walk is not repeated.
      if (next < 0 || next >= size()) break;
      if (hasClause(next)) {
        answer = next;
        break;
      }
      k = next;
    }
    for (int p : passed) memo[static_cast<size_t>(p)] = answer;
    return answer;
  }

  const QStringList& texts_;
  std::vector<std::optional<QString>> substances_;
  std::vector<int> earlier_;
  std::vector<int> later_;
};

QString ExamCueHit::scorePart(const AiPrompts& prompts) const {
  // Without a score the part is empty, separator included, so the callers can insert it
  // unconditionally.
  if (!score) return {};
  return QStringLiteral("｜") + prompts.call(QStringLiteral("cueScore"), {{QStringLiteral("score"), *score}});
}

QString ExamCueHit::promptLine(const AiPrompts& prompts) const {
  const QString labels = cues.join(prompts.call(QStringLiteral("listSep")));
  return QStringLiteral("[") + QString::number(index) + QStringLiteral("] ") + labels + scorePart(prompts) +
         QStringLiteral("｜") + prompts.call(QStringLiteral("cueCandidate")) + topic;
}

QStringList ExamCueExtractor::cuesIn(const QString& text) {
  return examCueIndex().labelsIn(ExamCueLexicon::all(), text);
}

QString ExamCueExtractor::stripCues(const QString& text) {
  // The single pattern "(?:cue 1)|(?:cue 2)|..." would, from each position on, take the leftmost match
  // and at equal starts the earliest cue. The same matches come from following each cue's next match
  // separately; only the cues that can match the text at all take part.
  const std::vector<int> candidates = examCueIndex().candidates(text);
  if (candidates.empty()) return text;
  const QList<ExamCue>& cues = ExamCueLexicon::all();
  struct Next {
    qsizetype start = -1;  // -1: no further match
    qsizetype end = -1;
  };
  std::vector<Next> next(candidates.size());
  auto search = [&](size_t k, qsizetype from) {
    // Searching the full text from an offset, instead of a cut-off copy, lets a look-behind still
    // see the character before `from`.
    const QRegularExpressionMatch match = cues[candidates[k]].regex().match(text, from);
    next[k] = match.hasMatch() ? Next{match.capturedStart(), match.capturedEnd()} : Next{};
  };
  for (size_t k = 0; k < candidates.size(); ++k) search(k, 0);

  QString out;
  qsizetype pos = 0;
  while (true) {
    size_t best = candidates.size();
    for (size_t k = 0; k < candidates.size(); ++k) {
      if (next[k].start < 0) continue;
      // A cue is searched again only when its stored match starts before `pos`; a match further on
      // is still valid, which saves repeated searches.
      if (next[k].start < pos) search(k, pos);  // overlapped by the match taken last
      if (next[k].start < 0) continue;
      // The strict comparison keeps the lower k at equal starts. As candidates are ascending, that
      // is the cue listed first in the lexicon.
      if (best == candidates.size() || next[k].start < next[best].start) best = k;
    }
    if (best == candidates.size()) break;
    const Next taken = next[best];
    out += QStringView(text).mid(pos, taken.start - pos);
    // The space keeps the words on both sides of a removed cue apart. A match from 3 to 14 copies
    // characters 0 to 2, adds a space and goes on at 14.
    out += u' ';
    if (taken.end > taken.start) {
      pos = taken.end;
    } else {  // an empty match gets its space too; step over one character, as a global replace does
      // Without this step the same empty match would be found again forever. In "ab" an empty
      // match at 0 writes a space and "a", and the search goes on at 1.
      if (taken.start < text.size()) out += text[taken.start];
      pos = taken.start + 1;
      if (pos > text.size()) break;
    }
  }
  if (pos < text.size()) out += QStringView(text).mid(pos);
  return out;
}

// Returns the first capture, by pattern order and then group order, that reads as a whole number.
// A group that took no part is empty and fails the conversion, so the next group is tried, and
// after the last group the next pattern. Only the first match of each pattern is looked at.
std::optional<qint64> ExamCueExtractor::scoreIn(const QString& text) {
  for (const QRegularExpression& pattern : ExamCueLexicon::scorePatterns()) {
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) continue;
    for (int group = 1; group <= pattern.captureCount(); ++group) {
      bool ok = false;
      const qint64 value = match.captured(group).toLongLong(&ok);
      if (ok) return value;
    }
  }
  return std::nullopt;
}

QString ExamCueExtractor::stripScores(const QString& text) {
  QString out = text;
  // The patterns run one after another, so each sees the text with the spaces left by those before
  // it.
  for (const QRegularExpression& pattern : ExamCueLexicon::scorePatterns()) {
    out.replace(pattern, QStringLiteral(" "));
  }
  return out;
}

QString ExamCueExtractor::substance(const QString& text) {
  // The removals come first because they leave spaces behind, which the next steps collapse and
  // trim. The edge punctuation goes last, since it may only reach the edge once a cue beside it is
  // gone.
  QString out = stripScores(stripCues(text));
  out.replace(QStringLiteral("這題"), QStringLiteral(" "));
  out.replace(spaceRun(), QStringLiteral(" "));
  out = trimText(out);
  out.replace(substanceEdges(), QString());
  return out;
}

// Drops all white space, so texts that differ only in spacing compare equal. Letter case is kept
// and still tells two texts apart.
QString ExamCueExtractor::norm(const QString& text) {
  QString out = substance(text);
  out.replace(spaceRun(), QString());
  return out;
}

int ExamCueExtractor::compactChars(const QString& text) {
  return static_cast<int>(compactLength(text));
}

QString ExamCueExtractor::lastClause(const QString& text) {
  const QStringList pieces = text.split(clauseBreak());
  // Walks backwards past pieces that are too short: "Chapter three is long. ok" gives "Chapter
  // three is long", because "ok" has fewer than four characters. If no piece is long enough, the
  // whole text is returned.
  for (qsizetype k = pieces.size() - 1; k >= 0; --k) {
    QString piece = trimText(pieces[k]);
    piece.replace(clauseEdges(), QString());
    if (compactLength(piece) >= kClauseMinChars) return piece;
  }
  return trimText(text);
}

QString ExamCueExtractor::join(const QString& first, const QString& second) {
  if (first.isEmpty()) return second;
  if (second.isEmpty()) return first;
  return first + u' ' + second;
}

QString ExamCueExtractor::topicFor(const QStringList& texts, int index) {
  if (index < 0 || index >= texts.size()) return {};
  // The memo lives for this one call. `extract` shares a single `Segments` over its loop instead,
  // which is what keeps long transcripts linear.
  Segments segments(texts);
  return topicFor(segments, index);
}

// A substance of at least eight characters stands alone. A shorter one, even an empty one, borrows
// the last clause of the nearest earlier segment, or of a later one if there is none before. The
// borrowed clause goes before or after the own text to keep the spoken order.
QString ExamCueExtractor::topicFor(Segments& segments, int index) {
  const QString own = segments.substance(index);
  if (compactLength(own) >= kTopicMinChars) return own;
  const int earlier = segments.earlierWithClause(index);
  if (earlier >= 0) return join(segments.clause(earlier), own);
  const int later = segments.laterWithClause(index);
  if (later >= 0) return join(own, segments.clause(later));
  return own;
}

QList<ExamCueHit> ExamCueExtractor::extract(const QStringList& texts, const AiPrompts& prompts) {
  Segments segments(texts);
  QList<ExamCueHit> hits;
  for (int i = 0; i < texts.size(); ++i) {
    QStringList cues = cuesIn(texts[i]);
    const std::optional<qint64> score = scoreIn(texts[i]);
    if (cues.isEmpty() && !score) continue;
    if (cues.isEmpty()) {
      // A segment with a score but no cue uses the score phrase as its label, so each hit has at
      // least one entry in `cues`.
      cues.append(prompts.call(QStringLiteral("cueScore"), {{QStringLiteral("score"), *score}}));
    }
    QString topic = topicFor(segments, i);
    // Empty only when neither this segment nor any other has substance, so there is nothing the
    // hit could refer to.
    if (topic.isEmpty()) continue;
    hits.append(ExamCueHit{i, std::move(cues), std::move(topic), score});
  }
  return mergeHits(hits);
}

// Joins hits whose topics have the same normalised form. The first hit keeps its place and segment
// index; later ones add their new cues, replace the topic if theirs is longer, and give a score
// only if none is known yet.
QList<ExamCueHit> ExamCueExtractor::mergeHits(const QList<ExamCueHit>& hits) {
  QList<ExamCueHit> merged;
  QHash<QString, qsizetype> positionOfKey;
  for (const ExamCueHit& hit : hits) {
    const QString key = norm(hit.topic);
    if (key.isEmpty()) continue;
    const auto found = positionOfKey.constFind(key);
    if (found == positionOfKey.cend()) {
      // The size is read before the append, so it is the position the hit is about to take.
      positionOfKey.insert(key, merged.size());
      merged.append(hit);
      continue;
    }
    ExamCueHit& kept = merged[found.value()];
    for (const QString& cue : hit.cues) {
      if (!kept.cues.contains(cue)) kept.cues.append(cue);
    }
    if (hit.topic.size() > kept.topic.size()) kept.topic = hit.topic;
    if (!kept.score) kept.score = hit.score;
  }
  return merged;
}

bool ExamCueExtractor::covers(const QString& point, const QString& topic) {
  const QString a = norm(point);
  const QString b = norm(topic);
  // Needed before the next test: any text contains the empty string, so an empty topic would count
  // as covered by each point.
  if (b.isEmpty()) return false;
  if (a.contains(b)) return true;
  // The length condition also rules out an empty point, which every topic would contain.
  if (b.contains(a) && a.size() >= kCoverRun) return true;
  if (b.size() < kCoverRun) return false;
  // Slides a window of eight characters over the topic: a topic of ten characters is tried at
  // starts 0, 1 and 2, and one run found in the point is enough.
  for (qsizetype start = 0; start + kCoverRun <= b.size(); ++start) {
    if (a.contains(QStringView(b).mid(start, kCoverRun))) return true;
  }
  return false;
}

QString ExamCueExtractor::promptBlock(const QList<ExamCueHit>& hits, const AiPrompts& prompts) {
  // Without hits there is no header either, so the block can be inserted in a prompt as it is.
  if (hits.isEmpty()) return {};
  QString block = prompts.call(QStringLiteral("cueHeader"), {{QStringLiteral("count"), hits.size()}}) + u'\n';
  for (const ExamCueHit& hit : hits) block += QStringLiteral("- ") + hit.promptLine(prompts) + u'\n';
  return block;
}

QStringList ExamCueExtractor::mergeExamPoints(const QStringList& aiPoints, const QList<ExamCueHit>& hits,
                                              const AiPrompts& prompts) {
  QStringList cleaned;
  for (const QString& point : aiPoints) {
    const QString trimmed = trimText(point);
    if (trimmed.isEmpty()) continue;
    QString untagged = trimmed;
    untagged.replace(leadingTag(), QString());  // anchored at the start: at most one tag goes
    // The length is judged without the leading tag and without cues and scores, so a point made
    // only of those is dropped. A point that passes is kept with its tag.
    if (compactLength(substance(untagged)) < kPointMinChars) continue;
    cleaned.append(trimmed);
  }
  // Without hits every cleaned point is returned; the limit on unused points below does not apply.
  if (hits.isEmpty()) return cleaned;

  QStringList result;
  // Runs parallel to `cleaned` and marks the points already placed, so that none appears twice.
  std::vector<bool> used(static_cast<size_t>(cleaned.size()), false);
  const QString tag = prompts.call(QStringLiteral("cueTag"));
  for (const ExamCueHit& hit : hits) {
    if (hit.topic.isEmpty()) continue;
    qsizetype covering = -1;
    for (qsizetype k = 0; k < cleaned.size(); ++k) {
      // The first covering point wins, and its wording is used in place of the hit's topic.
      if (covers(cleaned[k], hit.topic)) {
        covering = k;
        break;
      }
    }
    if (covering < 0) {
      // No point covers this topic, so the hit becomes a point of its own, tagged and with its
      // score if it has one.
      result.append(QStringLiteral("[") + tag + hit.scorePart(prompts) + QStringLiteral("] ") + hit.topic);
    } else if (!used[static_cast<size_t>(covering)]) {
      // When several hits are covered by the same point, the first one places it and the others
      // add nothing.
      used[static_cast<size_t>(covering)] = true;
      result.append(cleaned[covering]);
    }
  }
  int added = 0;
  // The remaining points follow after those tied to hits, in their own order. With 15 cleaned
  // points of which 3 were used, 12 remain, 10 are added and the last 2 are left out.
  for (qsizetype k = 0; k < cleaned.size() && added < kUnusedPointsMax; ++k) {
    if (used[static_cast<size_t>(k)]) continue;
    result.append(cleaned[k]);
    ++added;
  }
  return result;
}
