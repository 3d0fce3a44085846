/*
 * Turns a list of exam points into practice questions by prompting the model and filtering what it
 * sends back. The points go out numbered, the JSON reply comes back through the parser, and each
 * kept draft carries the number of its point, which ties it to the caller's list. Items that
 * merely lack something usable are skipped, while a text or list field of the wrong JSON type ends
 * the whole parse with an exception. Parsing is separate from the model call and needs only the
 * reply and the number of points.
 */
#include "services/ai/exam_quiz.h"

#include "l10n/l10n.h"
#include "services/ai/ai_chat_exception.h"
#include "services/ai/ai_completion.h"
#include "services/ai/ai_prompts.h"
#include "services/ai/json_format_error.h"
#include "services/ai/json_reading.h"
#include "services/ai/llm_json.h"

#include <QSet>

#include <cmath>

using nlohmann::ordered_json;

namespace {

const QString kMultiType = QStringLiteral("multi");

// The value of a JSON number; none for any other type.
std::optional<double> numberOf(const ordered_json& value) {
  // A number written as a string, such as "1", gives none too, so a quoted index counts as missing
  // instead of being converted.
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

// A string member, `fallback` when absent or null; another type is a JsonFormatError.
QString stringOr(const ordered_json& item, const char* key, const QString& fallback) {
  // The member is looked up here first because optionalString turns absent and null into an empty
  // text, which would hide the case where the fallback applies. An empty string that is present
  // stays empty.
  const ordered_json* value = json_reading::member(item, key);
  if (value == nullptr || value->is_null()) return fallback;
  return json_reading::optionalString(item, key);
}

}  // namespace

// The name and the points are taken by value so that the coroutine frame owns them across the
// suspension. The completion is held by reference and must outlive the task.
QCoro::Task<QList<ExamQuizDraft>> generateExamQuiz(AiCompletion& completion, QString courseName,
                                                   QStringList examPoints) {
  QStringList lines;
  lines.reserve(examPoints.size());
  // Numbering starts at 0, so the number the model reads beside a point is the same index that
  // parseExamQuiz checks and stores.
  for (qsizetype i = 0; i < examPoints.size(); ++i) lines.append(QString::number(i) + QStringLiteral(". ") + examPoints[i]);
  const QString prompt = AiPrompts::current().call(
      QStringLiteral("examQuiz"), {{QStringLiteral("courseName"), courseName},
                                   {QStringLiteral("points"), lines.join(u'\n')}});
  const QString reply = co_await completion.complete(prompt, true);
  co_return parseExamQuiz(reply, static_cast<int>(examPoints.size()));
}

QList<ExamQuizDraft> parseExamQuiz(const QString& reply, int count) {
  const ordered_json object = LlmJson::parseObject(reply);
  const ordered_json* items = json_reading::optionalArray(object, "items");
  QList<ExamQuizDraft> drafts;
  if (items != nullptr) {
    for (const ordered_json& item : *items) {
      if (!item.is_object()) continue;
      const QString question = json_reading::optionalString(item, "question");
      QStringList options;
      if (const ordered_json* optionArray = json_reading::optionalArray(item, "options")) {
        // Options may be of any JSON type: 4 becomes "4". Blank ones are kept, since dropping one
        // would shift the positions that "correct" refers to.
        for (const ordered_json& option : *optionArray) options.append(json_reading::textForm(option));
      }
      QList<int> correct;
      if (const ordered_json* correctArray = json_reading::optionalArray(item, "correct")) {
        for (const ordered_json& entry : *correctArray) {
          const std::optional<double> position = numberOf(entry);
          // The range is tested on the double, before the cast, because converting a double too
          // large for an int is undefined. With three options, [0, 5, 1.5] gives [0, 1]: 5 is
          // dropped and 1.5 is cut to 1.
          if (position && *position >= 0 && *position < static_cast<double>(options.size())) {
            correct.append(static_cast<int>(std::trunc(*position)));
          }
        }
      }
      const ordered_json* pointValue = json_reading::member(item, "point_index");
      const std::optional<double> point = pointValue == nullptr ? std::nullopt : numberOf(*pointValue);
      // For a count of 3, indexes from 0 up to but not including 3 pass. An absent or non-numeric
      // index skips just this item.
      if (!point || *point < 0 || *point >= count) continue;
      if (question.isEmpty() || options.isEmpty() || correct.isEmpty()) continue;

      // Type and explanation are read only once the item has passed the checks above, so a wrong
      // type in them throws only for an item that would otherwise be considered.
      QuizItemDraft draft{.type = stringOr(item, "type", QStringLiteral("single")),
                          .question = question,
                          .options = options,
                          .correct = correct,
                          .explanation = stringOr(item, "explanation", QString())};
      // The quiz lets one option be chosen for every type but "multi" and counts an answer right only
      // when the chosen set equals the correct set: such an item with two correct options could never be
      // answered right.
      if (draft.type != kMultiType && QSet<int>(correct.begin(), correct.end()).size() > 1) continue;
      drafts.append({static_cast<int>(std::trunc(*point)), std::move(draft)});
    }
  }
  if (drafts.isEmpty()) throw AiChatException(l10n::tr().aiNoExamQuiz());
  return drafts;
}
