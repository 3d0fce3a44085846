#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

class AiPrompts;

// One transcript segment with teacher signals.
struct ExamCueHit {
  int index = 0;        // position of the segment in the list given to ExamCueExtractor::extract
  QStringList cues;     // distinct labels in lexicon order, or the single score text
  QString topic;        // what the signal is about; never empty
  std::optional<qint64> score;  // the points the teacher named

  // "[index] labels｜<score part>｜candidate: topic" for the prompt's cue block.
  QString promptLine(const AiPrompts& prompts) const;
  // Empty without a score, else "｜" and the score text.
  QString scorePart(const AiPrompts& prompts) const;

  friend bool operator==(const ExamCueHit&, const ExamCueHit&) = default;
};

// Finds the lecturer's explicit exam signals in a transcript (with the exam-cue lexicon), writes them as
// a block of the summary prompt, and merges them with the exam points the model returned so that every
// flagged topic is among the stored exam points. Stateless; nothing fails.
class ExamCueExtractor {
 public:
  // The segments with signals, merged by topic. `texts` are the segments in order.
  static QList<ExamCueHit> extract(const QStringList& texts, const AiPrompts& prompts);

  // The header line and one "- " line per hit, each ending with a line feed; empty without hits.
  static QString promptBlock(const QList<ExamCueHit>& hits, const AiPrompts& prompts);

  // The model's exam points, cleaned, with every hit's topic covered: by the first point that covers it,
  // or by a tagged line of its own. Points no hit used follow, at most ten of them.
  static QStringList mergeExamPoints(const QStringList& aiPoints, const QList<ExamCueHit>& hits,
                                     const AiPrompts& prompts);

  // What segment `index` is about: its substance, borrowing the last clause of the nearest earlier (else
  // later) segment with substance when its own is shorter than 8 compact characters.
  static QString topicFor(const QStringList& texts, int index);

  // Folds hits whose topics have the same normalised substance into the first of them.
  static QList<ExamCueHit> mergeHits(const QList<ExamCueHit>& hits);

  // The last clause of at least 4 compact characters, else the whole text trimmed.
  static QString lastClause(const QString& text);

  // The text without cue words, scores and edge punctuation. Cue words are removed as one pattern of
  // all exam cues (each wrapped as a group, joined as alternatives in lexicon order) would remove them,
  // each match replaced by a space.
  static QString substance(const QString& text);

  // The substance without any white space.
  static QString norm(const QString& text);

  // The length without white space.
  static int compactChars(const QString& text);

  // Whether an exam point already says what a topic is about.
  static bool covers(const QString& point, const QString& topic);

  // The distinct exam-cue labels found in the text, in lexicon order.
  static QStringList cuesIn(const QString& text);

  // The first score named in the text, by the score patterns in order.
  static std::optional<qint64> scoreIn(const QString& text);

 private:
  class Segments;

  static QString stripCues(const QString& text);
  static QString stripScores(const QString& text);
  static QString join(const QString& first, const QString& second);
  static QString topicFor(Segments& segments, int index);
};
