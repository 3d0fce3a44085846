#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

class AiPrompts;

// One transcript segment with assignment cues.
struct TaskCueHit {
  int index = 0;     // position of the segment in the list given to TaskCueExtractor::extract
  QStringList cues;  // distinct labels in lexicon order
  QString context;   // the segment, with the next one added when it is short

  friend bool operator==(const TaskCueHit&, const TaskCueHit&) = default;
};

// Finds assignment cues (homework, reports, deadlines, delegated work) in a transcript with the task-cue
// lexicon and writes them as a block of the summary prompt, for the model to judge. Stateless.
class TaskCueExtractor {
 public:
  static constexpr int kMaxHits = 40;

  // The segments with task cues, in order, at most 40.
  static QList<TaskCueHit> extract(const QStringList& texts);

  // The header line and one "- [index] labels｜context" line per hit, each ending with a line feed;
  // empty without hits.
  static QString promptBlock(const QList<TaskCueHit>& hits, const AiPrompts& prompts);

  // The distinct task-cue labels found in the text, in lexicon order.
  static QStringList cuesIn(const QString& text);

 private:
  static QString context(const QStringList& texts, int index);
};
