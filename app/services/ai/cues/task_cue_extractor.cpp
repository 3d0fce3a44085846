/*
 * Turns transcript segments into a prompt block about possible assignments. extract looks up the
 * cue labels of each segment through cuesIn and attaches readable context, and promptBlock then
 * renders the hits. The only shared state is the cue index, built on first use.
 */
#include "services/ai/cues/task_cue_extractor.h"

#include "core/text_trim.h"
#include "services/ai/ai_prompts.h"
#include "services/ai/cues/cue_index.h"
#include "services/ai/cues/task_cue_lexicon.h"

namespace {

// A segment shorter than this (without white space) borrows the next one as context.
constexpr int kShortContext = 20;

const CueIndex& taskCueIndex() {
  // cuesIn passes this same list to labelsIn, which keeps index and list in step.
  static const CueIndex index(TaskCueLexicon::all());
  return index;
}

}  // namespace

QStringList TaskCueExtractor::cuesIn(const QString& text) {
  return taskCueIndex().labelsIn(TaskCueLexicon::all(), text);
}

QString TaskCueExtractor::context(const QStringList& texts, int index) {
  const QString own = trimText(texts[index]);
  // A text of 19 compact characters takes the next segment along; one of 20, or the last segment,
  // stands alone.
  if (compactLength(own) >= kShortContext || index + 1 >= texts.size()) return own;
  return trimText(own + u' ' + trimText(texts[index + 1]));
}

QList<TaskCueHit> TaskCueExtractor::extract(const QStringList& texts) {
  QList<TaskCueHit> hits;
  // Scanning stops at the cap, so the earliest hits are kept.
  for (int i = 0; i < texts.size() && hits.size() < kMaxHits; ++i) {
    QStringList cues = cuesIn(texts[i]);
    if (cues.isEmpty()) continue;
    hits.append(TaskCueHit{i, std::move(cues), context(texts, i)});
  }
  return hits;
}

QString TaskCueExtractor::promptBlock(const QList<TaskCueHit>& hits, const AiPrompts& prompts) {
  if (hits.isEmpty()) return {};
  const QString separator = prompts.call(QStringLiteral("listSep"));
  QString block =
      prompts.call(QStringLiteral("taskCueHeader"), {{QStringLiteral("count"), hits.size()}}) + u'\n';
  for (const TaskCueHit& hit : hits) {
    block += QStringLiteral("- [") + QString::number(hit.index) + QStringLiteral("] ") + hit.cues.join(separator) +
             QStringLiteral("｜") + hit.context + u'\n';
  }
  return block;
}
