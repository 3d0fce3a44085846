#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

class AiCompletion;

// One practice question as the model wrote it, checked: a question, at least one option, and at least one
// correct position, each a valid position in the options (repeats as the model sent them).
struct QuizItemDraft {
  QString type;  // as the model gave it; "single" when absent ("single", "multi", "tf" are asked for)
  QString question;
  QStringList options;
  QList<int> correct;
  QString explanation;

  friend bool operator==(const QuizItemDraft&, const QuizItemDraft&) = default;
};

// A practice question tied to the exam point it belongs to: `pointIndex` is the position of that point
// in the list that was sent, always within it.
struct ExamQuizDraft {
  int pointIndex = 0;
  QuizItemDraft quizItem;

  friend bool operator==(const ExamQuizDraft&, const ExamQuizDraft&) = default;
};

// Asks the model for one practice question per exam point and returns the valid ones in reply order.
// Throws AiChatException with aiNoExamQuiz when none is valid; the model's failures and the JSON reader's
// pass through.
QCoro::Task<QList<ExamQuizDraft>> generateExamQuiz(AiCompletion& completion, QString courseName,
                                                   QStringList examPoints);

// Reads a quiz reply for `count` exam points: items with a point index outside the list, an empty
// question, no options or no valid correct position are skipped, and so is an item of a one-answer type
// (any but "multi") that names more than one distinct correct option, which could never be answered
// right. Throws AiChatException with aiNoExamQuiz when nothing is left, JsonFormatError when a value
// has the wrong JSON type.
QList<ExamQuizDraft> parseExamQuiz(const QString& reply, int count);
