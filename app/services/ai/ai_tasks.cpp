/*
 * Builds the prompt of each language-model task, sends it once through the shared completion and
 * turns the reply into a typed result. Prompts come from AiPrompts templates, in the requested
 * language for the lecture summary and in the current one elsewhere. Replies are read as a JSON
 * object by LlmJson, except for grammar correction, which has its own parser and passes false to
 * complete. Members of a wrong type mostly end in JsonFormatError, while a reply that leaves
 * nothing to show gives an AiChatException with a message for the user; the summary makes no such
 * check itself.
 */
#include "services/ai/ai_tasks.h"

#include "core/language/app_language.h"
#include "core/text_trim.h"
#include "l10n/l10n.h"
#include "services/ai/ai_chat_exception.h"
#include "services/ai/ai_completion.h"
#include "services/ai/ai_prompts.h"
#include "services/ai/cues/exam_cue_extractor.h"
#include "services/ai/cues/task_cue_extractor.h"
#include "services/ai/grammar_parser.h"
#include "services/ai/json_format_error.h"
#include "services/ai/json_reading.h"
#include "services/ai/llm_json.h"

#include <QSet>

#include <cmath>
#include <limits>

using nlohmann::ordered_json;

namespace {

// "[i] text" lines, each ending with a line feed; i is the position in the list, never a row id.
QString numberedTranscript(const QStringList& texts) {
  QString transcript;
  // Counting starts at 0 because the numbers the model sends back are used as positions in the
  // same list. The texts "Hello" and "Exam on Friday" become "[0] Hello" and "[1] Exam on Friday".
  for (qsizetype i = 0; i < texts.size(); ++i) {
    transcript += u'[' + QString::number(i) + QStringLiteral("] ") + texts[i] + u'\n';
  }
  return transcript;
}

// A string member, empty when absent or null; another type is a JsonFormatError.
QString stringMember(const ordered_json& object, const char* key) {
  return json_reading::optionalString(object, key);
}

// Each element of an array member must be an object; absent or null gives none.
const ordered_json* objectArray(const ordered_json& object, const char* key) {
  const ordered_json* array = json_reading::optionalArray(object, key);
  if (array == nullptr) return nullptr;
  // The whole array is checked before it is handed out, so callers can read members without
  // testing each element. One wrong element refuses the reply: ["a"] under "subtopics" gives the
  // text "subtopics" holds string, expected objects. Only the type is named, not the value.
  for (const ordered_json& element : *array) {
    if (!element.is_object()) {
      throw JsonFormatError(std::string("\"") + key + "\" holds " + element.type_name() + ", expected objects");
    }
  }
  return array;
}

}  // namespace

QCoro::Task<LectureSummaryResult> AiTasks::summarizeLecture(QString materials, AppLanguage language,
                                                            QList<Segment> segments) {
  // The table of the requested language, not the current one: the exam cues, their prompt block
  // and the merge at the end use it too.
  const AiPrompts prompts = AiPrompts::of(language);
  QStringList texts;
  texts.reserve(segments.size());
  for (const Segment& segment : segments) texts.append(segment.text);

  // The cues are searched in the transcript itself, before the request. Exam hits are used three
  // times: they choose the exam rule, go into the prompt and are merged into the result
  // afterwards. Task hits only go into the prompt.
  const QList<ExamCueHit> examHits = ExamCueExtractor::extract(texts, prompts);
  const QList<TaskCueHit> taskHits = TaskCueExtractor::extract(texts);
  QStringList cueBlocks;
  for (const QString& block :
       {ExamCueExtractor::promptBlock(examHits, prompts), TaskCueExtractor::promptBlock(taskHits, prompts)}) {
    // Empty blocks are left out, so joining adds no stray line feed when only one kind of cue was
    // found.
    if (!block.isEmpty()) cueBlocks.append(block);
  }
  const QString examRule = prompts.call(examHits.isEmpty() ? QStringLiteral("examRuleNoCue")
                                                           : QStringLiteral("examRuleWithCue"));
  // The line feeds belong to the block, so blank materials leave no gap in the prompt. Trimming
  // serves only the test; the materials themselves go in as given.
  const QString materialsBlock =
      trimmedView(materials).isEmpty()
          ? QString()
          : u'\n' + prompts.call(QStringLiteral("materialsBlock"), {{QStringLiteral("materials"), materials}}) +
                u'\n';
  // Inserted values are not scanned again, so a "%transcript%" that happens to stand in the
  // materials or in a spoken text stays plain text.
  const QString prompt = prompts.call(
      QStringLiteral("summarize"),
      {{QStringLiteral("examRule"), examRule},
       {QStringLiteral("langRule"),
        prompts.call(QStringLiteral("langForced"), {{QStringLiteral("language"), language.nativeName}})},
       {QStringLiteral("cueBlock"), cueBlocks.join(u'\n')},
       {QStringLiteral("materialsBlock"), materialsBlock},
       {QStringLiteral("transcript"), numberedTranscript(texts)}});

  const QString reply = co_await completion_->complete(prompt, true);
  const LectureSummaryResult parsed = LectureSummaryResult::fromJson(LlmJson::parseObject(reply));

  // The segments the summary rests on: the teacher's signals first, then the model's picks; positions
  // outside the transcript are dropped, repeats kept once.
  QList<qint64> sourceIds;
  QSet<qint64> seenPositions;
  // The range test comes before the list access, since the positions from the model can be any
  // number. With five segments, an exam hit at 3 and the model's picks 1, 3 and 9, the result
  // holds the ids of segments 3 and 1, in that order.
  const auto take = [&](qint64 position) {
    if (position < 0 || position >= segments.size() || seenPositions.contains(position)) return;
    seenPositions.insert(position);
    sourceIds.append(segments[position].id);
  };
  for (const ExamCueHit& hit : examHits) take(hit.index);
  for (const qint64 position : parsed.sourceSegmentIds()) take(position);

  // Designated initialisers must follow the declaration order of the members, so a new one has to
  // go in at its place. The task flag is set even when the model named no tasks.
  co_return LectureSummaryResult({
      .overview = parsed.overview(),
      .keyPoints = parsed.keyPoints(),
      .keywords = parsed.keywords(),
      .examPoints = ExamCueExtractor::mergeExamPoints(parsed.examPoints(), examHits, prompts),
      .manualExamPoints = {},
      .counterArguments = parsed.counterArguments(),
      .furtherReading = parsed.furtherReading(),
      .taskAssignments = parsed.taskAssignments(),
      .hasTaskAssignments = true,
      .sourceSegmentIds = sourceIds,
      .diagram = std::nullopt,
      .diagramImageBase64 = {},
      .outputLang = {},
  });
}

QCoro::Task<KnowledgeExtractionResult> AiTasks::extractKnowledgeNodes(QString courseName, QStringList segmentTexts) {
  const QString prompt = AiPrompts::current().call(
      QStringLiteral("knowledge"), {{QStringLiteral("courseName"), courseName},
                                    {QStringLiteral("transcript"), numberedTranscript(segmentTexts)}});
  const QString reply = co_await completion_->complete(prompt, true);
  // Must stay a local: the array and member pointers used below point into it.
  const ordered_json object = LlmJson::parseObject(reply);

  KnowledgeExtractionResult result;
  if (const ordered_json* subtopics = objectArray(object, "subtopics")) {
    for (const ordered_json& subtopic : *subtopics) {
      // A missing title reads as empty and drops the node further down; a title of another type
      // refuses the whole reply.
      KnowledgeSubtopicDraft draft{.title = stringMember(subtopic, "title"), .leaves = {}};
      if (const ordered_json* children = objectArray(subtopic, "children")) {
        for (const ordered_json& child : *children) {
          KnowledgeLeafDraft leaf{.title = stringMember(child, "title"), .segmentIndex = std::nullopt};
          const ordered_json* index = json_reading::member(child, "segment_index");
          if (index != nullptr && !index->is_null()) {
            if (!index->is_number()) {
              throw JsonFormatError(std::string("\"segment_index\" is ") + index->type_name() + ", expected a number");
            }
            // Truncated from the value: 4.0 and 4.9 both name segment 4. Values beyond int are no position.
            const double value = std::trunc(index->get<double>());
            // Tested before the cast, because converting a double outside the range of int is
            // undefined. For 3000000000 the leaf is kept without a segment. The index is not
            // compared with the number of texts, so users of the result must check it against
            // their list.
            if (std::abs(value) <= std::numeric_limits<int>::max()) leaf.segmentIndex = static_cast<int>(value);
          }
          // An untitled leaf is dropped alone.
          if (!leaf.title.isEmpty()) draft.leaves.append(std::move(leaf));
        }
      }
      // An untitled subtopic goes together with its leaves; a titled one without leaves is kept.
      if (!draft.title.isEmpty()) result.subtopics.append(std::move(draft));
    }
  }
  if (result.subtopics.isEmpty()) throw AiChatException(l10n::tr().aiNoNodes());
  // Read more leniently than the titles: a center that is absent or not a string gives way to the
  // course name, since the nodes are usable without it. An empty string is kept.
  const ordered_json* center = json_reading::member(object, "center");
  result.center = center != nullptr && center->is_string()
                      ? QString::fromStdString(center->get_ref<const std::string&>())
                      : courseName;
  co_return result;
}

// An empty list of items still sends a request, with nothing in the list slot.
QCoro::Task<QString> AiTasks::analyzeWeakness(QString courseName, QList<WeakItem> items) {
  const AiPrompts prompts = AiPrompts::current();
  QStringList lines;
  for (const WeakItem& item : items) {
    // std::round rounds halves away from zero.
    const qint64 percent = static_cast<qint64>(std::round(item.mastery * 100));
    lines.append(prompts.call(QStringLiteral("weakLine"),
                              {{QStringLiteral("title"), item.title}, {QStringLiteral("percent"), percent}}));
  }
  const QString prompt = prompts.call(
      QStringLiteral("weakness"), {{QStringLiteral("courseName"), courseName}, {QStringLiteral("list"), lines.join(u'\n')}});
  const QString reply = co_await completion_->complete(prompt, true);
  QString explanation = stringMember(LlmJson::parseObject(reply), "explanation");
  if (explanation.isEmpty()) throw AiChatException(l10n::tr().aiNoWeakness());
  co_return explanation;
}

QCoro::Task<QStringList> AiTasks::analyzeProfessorSuggestions(QString courseName, QString statsJson) {
  const QString prompt = AiPrompts::current().call(
      QStringLiteral("professor"), {{QStringLiteral("courseName"), courseName}, {QStringLiteral("stats"), statsJson}});
  const QString reply = co_await completion_->complete(prompt, true);
  QStringList suggestions;
  for (const QString& suggestion : json_reading::stringList(LlmJson::parseObject(reply), "suggestions")) {
    // Blank suggestions are dropped, the others keep their white space as sent. A reply with only
    // blank ones counts as having none.
    if (!trimmedView(suggestion).isEmpty()) suggestions.append(suggestion);
  }
  if (suggestions.isEmpty()) throw AiChatException(l10n::tr().aiNoSuggestions());
  co_return suggestions;
}

QCoro::Task<CoursePreviewResult> AiTasks::generateCoursePreview(QString courseName, QString professor,
                                                                QString syllabus) {
  const AiPrompts prompts = AiPrompts::current();
  const QString trimmedProfessor = trimText(professor);
  const QString trimmedSyllabus = trimText(syllabus);
  // Starts with either the syllabus under its header or the line saying there is none, so the
  // model is told which case it has. A blank professor adds nothing.
  QString source;
  if (!trimmedSyllabus.isEmpty()) {
    source += prompts.call(QStringLiteral("previewSyllabusHeader")) + u'\n' + trimmedSyllabus + u'\n';
  } else {
    source += prompts.call(QStringLiteral("previewNoSyllabus")) + u'\n';
  }
  if (!trimmedProfessor.isEmpty()) {
    source += prompts.call(QStringLiteral("previewProfessor"), {{QStringLiteral("professor"), trimmedProfessor}}) + u'\n';
  }
  const QString prompt = prompts.call(
      QStringLiteral("preview"), {{QStringLiteral("courseName"), courseName}, {QStringLiteral("source"), source}});
  const QString reply = co_await completion_->complete(prompt, true);
  CoursePreviewResult preview = CoursePreviewResult::fromJson(LlmJson::parseObject(reply));
  // A well-formed object can still carry no content, which parsing alone does not reveal.
  if (preview.isEmpty()) throw AiChatException(l10n::tr().aiNoPreview());
  co_return preview;
}

// Filled in two steps: the text goes into the body template, and the finished body into the outer
// one. As inserted values are not scanned again, a "%lang%" in the user's text is left alone. An
// empty label is treated like none and takes the template's own wording for the language.
QString AiTasks::grammarPrompt(const std::optional<QString>& languageLabel, const QString& text) {
  const AiPrompts prompts = AiPrompts::current();
  const QString body = prompts.call(QStringLiteral("grammarBodySingle"), {{QStringLiteral("text"), text}});
  const QString language = languageLabel && !languageLabel->isEmpty() ? *languageLabel
                                                                      : prompts.call(QStringLiteral("grammarLangSame"));
  return prompts.call(QStringLiteral("grammarSingle"), {{QStringLiteral("lang"), language}, {QStringLiteral("body"), body}});
}

QCoro::Task<QString> AiTasks::correctGrammar(std::optional<QString> languageLabel, QString text) {
  const QString prompt = grammarPrompt(languageLabel, text);
  const QString reply = co_await completion_->complete(prompt, false);
  // Kept in a local because the pointer to the corrected member refers into it.
  const ordered_json parsed = GrammarParser::parse(reply);
  const ordered_json* corrected = json_reading::member(parsed, "corrected");
  // A value that is not text (a number the model sent in JSON) counts in its text form.
  QString result = corrected == nullptr || corrected->is_null() ? QString() : trimText(json_reading::textForm(*corrected));
  // Tested after trimming, so a correction of only white space is refused like a missing or null
  // one, while the number 42 passes as "42".
  if (result.isEmpty()) throw AiChatException(l10n::tr().aiNoCorrection());
  co_return result;
}
