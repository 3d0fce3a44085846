#pragma once

// Weights for choosing quiz questions: a knowledge point whose source sentence the lecturer stressed,
// and one whose title words come up often in the course's transcripts, weighs more.

#include "data/app_database.h"

#include <QCoroTask>
#include <QMap>

#include <memory>

class QuizWeighting {
 public:
  explicit QuizWeighting(std::shared_ptr<AppDatabase> database);

  // One weight for every node of the course that has a parent (any status): (marks + 1) x (hits + 1),
  // marks being the emphasis marks on the node's source segment and hits the non-overlapping
  // occurrences of its title's terms in the course's transcripts. Empty when no node has a parent.
  QCoro::Task<QMap<qint64, double>> scoresForCourse(qint64 courseId);

 private:
  std::shared_ptr<AppDatabase> database_;
};
