// Feeds arbitrary bytes to the reader of practice-question replies, for a number of exam points taken
// from the first byte. A reply either gives questions or fails with AiChatException or JsonFormatError;
// nothing else may escape, crash or leak. Every question kept is one the screens can show and answer:
// its point within the list, a question, options, and correct positions among them.
#include "services/ai/ai_chat_exception.h"
#include "services/ai/ai_prompts.h"
#include "services/ai/exam_quiz.h"
#include "services/ai/json_format_error.h"
#include "services/ai/llm_json.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The message and prompt tables are not part of this build; only the reading is fuzzed.
QString LlmJson::parseFailedMessage() {
  return QStringLiteral("parse failed");
}
AiPrompts AiPrompts::current() {
  return AiPrompts(QString(), nullptr);
}
QString AiPrompts::call(const QString&, const QVariantHash&) const {
  return {};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int count = data[0] % 8;
  const QString reply = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  QList<ExamQuizDraft> drafts;
  try {
    drafts = parseExamQuiz(reply, count);
  } catch (const AiChatException&) {
    return 0;
  } catch (const JsonFormatError&) {
    return 0;
  }
  if (drafts.isEmpty()) std::abort();
  for (const ExamQuizDraft& draft : drafts) {
    if (draft.pointIndex < 0 || draft.pointIndex >= count) std::abort();
    const QuizItemDraft& item = draft.quizItem;
    if (item.question.isEmpty() || item.options.isEmpty() || item.correct.isEmpty()) std::abort();
    for (const int position : item.correct) {
      if (position < 0 || position >= item.options.size()) std::abort();
    }
    if (item.type != u"multi" && QSet<int>(item.correct.begin(), item.correct.end()).size() > 1) std::abort();
  }
  return 0;
}
