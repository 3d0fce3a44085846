/*
 * Builds prompts from a lecture summary and asks the model for a diagram, either as structured
 * JSON or as an image. Both paths first condense the summary into the same brief, which is then
 * placed inside the prompt for the wanted form. The structured reply is parsed and checked before
 * it is returned, whereas the image result is passed on as received.
 */
#include "services/ai/lecture_diagram_generation.h"

#include "l10n/l10n.h"
#include "services/ai/ai_chat_exception.h"
#include "services/ai/ai_completion.h"
#include "services/ai/ai_prompts.h"
#include "services/ai/lecture_summary_result.h"
#include "services/ai/llm_json.h"

namespace {

// ["a", "b"] becomes "- a" and "- b" on two lines; an empty list gives an empty text.
QString dashLines(const QStringList& items) {
  QStringList lines;
  lines.reserve(items.size());
  for (const QString& item : items) lines.append(QStringLiteral("- ") + item);
  return lines.join(u'\n');
}

// The prompts are passed in so that the brief and the prompt around it come from the same object.
// Manual exam points follow the summary's own in a single list.
QString briefWith(const AiPrompts& prompts, const LectureSummaryResult& summary) {
  return prompts.call(QStringLiteral("brief"),
                      {{QStringLiteral("overview"), summary.overview()},
                       {QStringLiteral("keyPoints"), dashLines(summary.keyPoints())},
                       {QStringLiteral("examPoints"), dashLines(summary.examPoints() + summary.manualExamPoints())}});
}

}  // namespace

QString lectureSummaryBrief(const LectureSummaryResult& summary) {
  return briefWith(AiPrompts::current(), summary);
}

// The summary is taken by value, so the coroutine keeps its own copy; the completion is a
// reference and must live until the task ends.
QCoro::Task<LectureDiagram> generateLectureDiagram(AiCompletion& completion, LectureSummaryResult summary) {
  const AiPrompts prompts = AiPrompts::current();
  // The limits written into the prompt are the ones the reader enforces.
  const QString prompt = prompts.call(QStringLiteral("diagram"),
                                      {{QStringLiteral("maxNodes"), LectureDiagram::kMaxNodes},
                                       {QStringLiteral("maxPoints"), LectureDiagram::kMaxPoints},
                                       {QStringLiteral("brief"), briefWith(prompts, summary)}});
  const QString reply = co_await completion.complete(prompt, true);
  // The parsed JSON is a temporary that lasts to the end of this statement, which is enough
  // because the diagram owns its texts. Parsing errors pass through to the caller; only a reply
  // without a usable node reaches the throw below.
  std::optional<LectureDiagram> diagram = LectureDiagram::tryParse(LlmJson::parseObject(reply));
  if (!diagram) throw AiChatException(l10n::tr().aiNoDiagram());
  co_return std::move(*diagram);
}

QCoro::Task<QString> generateLectureDiagramImage(AiCompletion& completion, LectureSummaryResult summary) {
  const AiPrompts prompts = AiPrompts::current();
  const QString prompt =
      prompts.call(QStringLiteral("diagramImage"), {{QStringLiteral("brief"), briefWith(prompts, summary)}});
  co_return co_await completion.generateImage(prompt);
}
