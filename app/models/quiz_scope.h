#pragma once

#include "data/schema/recordings_table.h"

// One lecture a quiz can be limited to, with the number of questions on the exam points its summary
// names.
struct QuizScope {
  Recording recording;
  int questionCount = 0;

  friend bool operator==(const QuizScope&, const QuizScope&) = default;
};
