#pragma once

// Quiz data for the review screens' tests on a real database: a course's exam-points root with its
// points, practice questions on them (options, right answers and an explanation), answers given, and
// lectures whose summaries name points, which the quiz scope sheet offers.

#include "data/app_database.h"
#include "models/quiz_actions.h"

#include "support/await.h"

#include <QDateTime>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <vector>

namespace test_support {

inline QDateTime reviewTime(int minutes) { return QDateTime::fromSecsSinceEpoch(1'710'000'000 + minutes * 60); }

// The course's exam-points root.
inline qint64 addExamRoot(AppDatabase& database, qint64 courseId) {
  return awaitTask(database.knowledgeNodes().insert(KnowledgeNodesCompanion::insert(courseId, QuizActions::kExamPointsRootTitle)));
}

// A confirmed exam point under the root (due at once: it has no learner state yet).
inline qint64 addExamPoint(AppDatabase& database, qint64 courseId, qint64 rootId, const QString& title) {
  KnowledgeNodesCompanion::InsertOptions options;
  options.parentId = std::optional<qint64>(rootId);
  options.status = QStringLiteral("confirmed");
  return awaitTask(database.knowledgeNodes().insert(KnowledgeNodesCompanion::insert(courseId, title, std::move(options))));
}

struct QuestionSpec {
  QString type = QStringLiteral("single");
  QString question = QStringLiteral("Which one?");
  QStringList options{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")};
  std::vector<int> correct{1};
  QString explanation;
};

inline qint64 addQuestion(AppDatabase& database, qint64 nodeId, const QuestionSpec& spec, int minutes = 0) {
  nlohmann::ordered_json options = nlohmann::ordered_json::array();
  for (const QString& option : spec.options) options.push_back(option.toStdString());
  const nlohmann::ordered_json answer = {{"correct", spec.correct}, {"explanation", spec.explanation.toStdString()}};
  QuizItemsCompanion::InsertOptions insert;
  insert.optionsJson = QString::fromStdString(options.dump());
  insert.answerJson = QString::fromStdString(answer.dump());
  return awaitTask(database.quizItems().insert(
      QuizItemsCompanion::insert(nodeId, spec.type, spec.question, reviewTime(minutes), std::move(insert))));
}

// `count` plain questions on the node.
inline std::vector<qint64> addQuestions(AppDatabase& database, qint64 nodeId, int count) {
  std::vector<qint64> ids;
  for (int i = 0; i < count; ++i) {
    QuestionSpec spec;
    spec.question = QStringLiteral("Question %1").arg(i + 1);
    ids.push_back(addQuestion(database, nodeId, spec, i));
  }
  return ids;
}

inline void addAnswer(AppDatabase& database, qint64 itemId, bool correct) {
  awaitTask(database.quizAttempts().insert(QuizAttemptsCompanion::insert(itemId, correct, reviewTime(0))));
}

// A lecture of the course, created `minutes` after the base time, whose summary names `points`.
inline qint64 addSummarisedLecture(AppDatabase& database, qint64 courseId, const QString& title, int minutes,
                                   const QStringList& points) {
  const RecordingsCompanion row =
      RecordingsCompanion::insert(1, 1, title, QStringLiteral("lecture"), reviewTime(minutes));
  const qint64 id = awaitTask(database.recordings().insert(row));
  awaitTask(database.lectureCourses().insert(LectureCoursesCompanion::insert(id, courseId)));
  nlohmann::ordered_json exam = nlohmann::ordered_json::array();
  for (const QString& point : points) exam.push_back(point.toStdString());
  const nlohmann::ordered_json summary = {{"overview", "o"}, {"exam_points", exam}, {"manual_exam_points", nlohmann::ordered_json::array()}};
  awaitTask(database.lectureSummaries().insert(
      LectureSummariesCompanion::insert(id, QString::fromStdString(summary.dump()), reviewTime(minutes))));
  return id;
}

// The answers stored for the items.
inline qint64 answersStored(AppDatabase& database) {
  const SqlResult result = awaitTask(database.customSelect(QStringLiteral("SELECT COUNT(*) FROM quiz_attempts"), {}));
  return result.rows.at(0).at(0).integer();
}

// Every later answer fails as a full disk would, until `allowAnswers`.
inline void refuseAnswers(AppDatabase& database) {
  awaitTask(database.customStatement(QStringLiteral(
      "CREATE TRIGGER refuse_answers BEFORE INSERT ON quiz_attempts BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")));
}
inline void allowAnswers(AppDatabase& database) {
  awaitTask(database.customStatement(QStringLiteral("DROP TRIGGER refuse_answers")));
}

}  // namespace test_support
