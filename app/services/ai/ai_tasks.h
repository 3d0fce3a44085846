#pragma once

#include "core/language/app_language.h"
#include "services/ai/course_preview_result.h"
#include "services/ai/knowledge_extraction_result.h"
#include "services/ai/lecture_summary_result.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class AiCompletion;

// The language-model tasks on lectures and courses: each builds one prompt from the prompt tables,
// sends it through the completion it holds and reads the reply into a small result. Failures reach the
// caller with a ready message (AiChatException), or as JsonFormatError when the reply has a value of
// the wrong JSON type; nothing is stored here.
class AiTasks {
 public:
  // One transcript segment: its row id and its original text. Its position in the list is its index in
  // the prompt and in the model's reply.
  struct Segment {
    qint64 id = 0;
    QString text;
  };

  // A knowledge point and how well the student masters it (0 to 1).
  struct WeakItem {
    double mastery = 0;
    QString title;
  };

  explicit AiTasks(std::shared_ptr<AiCompletion> completion) : completion_(std::move(completion)) {}

  // The summary of one lecture in `language`, with the teacher's exam signals and task cues added to the
  // prompt and merged into the result, and the chosen course materials as a bounded block.
  // `hasTaskAssignments` is always true; manual exam points, the diagram and `outputLang` are empty.
  QCoro::Task<LectureSummaryResult> summarizeLecture(QString materials, AppLanguage language,
                                                     QList<Segment> segments);

  // The central topic, subtopics and knowledge points of one lecture. Throws aiNoNodes when no titled
  // subtopic comes back.
  QCoro::Task<KnowledgeExtractionResult> extractKnowledgeNodes(QString courseName, QStringList segmentTexts);

  // An explanation of the weakest knowledge points with review advice. Throws aiNoWeakness when empty.
  QCoro::Task<QString> analyzeWeakness(QString courseName, QList<WeakItem> items);

  // Review suggestions from a lecturer's statistics (JSON text). Throws aiNoSuggestions when none.
  QCoro::Task<QStringList> analyzeProfessorSuggestions(QString courseName, QString statsJson);

  // A pre-class preview of a course. Throws aiNoPreview when it has no overview, modules or prep points.
  QCoro::Task<CoursePreviewResult> generateCoursePreview(QString courseName, QString professor, QString syllabus);

  // One transcript text corrected by the model, trimmed and never empty. `languageLabel` is the
  // recording's speech code; none or empty asks the model to keep the text's own language. Throws
  // aiNoCorrection when the reply holds no correction.
  QCoro::Task<QString> correctGrammar(std::optional<QString> languageLabel, QString text);

  // The completion the tasks send through (the diagram and quiz tasks take it as their argument).
  AiCompletion& completion() const { return *completion_; }

 private:
  static QString grammarPrompt(const std::optional<QString>& languageLabel, const QString& text);

  std::shared_ptr<AiCompletion> completion_;
};
