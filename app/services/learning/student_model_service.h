#pragma once

// The learner model of each course: how well the student masters each knowledge point and when it is
// next due for review, kept in `student_node_states` and updated one quiz answer at a time on a fixed
// ladder of review intervals (1, 3, 7, 14 days).
//
// The course-wide reads look only at the points that count: the course's nodes that have a parent and
// whose status is "confirmed" or "linked". A node without a state row reads as mastery 0, due now.

#include "core/clock.h"
#include "core/rx/rx.h"
#include "data/app_database.h"
#include "data/database_providers.h"
#include "services/learning/weakest_node.h"

#include <QCoroTask>
#include <QMap>

#include <memory>
#include <vector>

class StudentModelService {
 public:
  explicit StudentModelService(std::shared_ptr<AppDatabase> database,
                               std::shared_ptr<const Clock> clock = Clock::system());

  // Records one answer for the node: new mastery, streak, interval and due time. Writes a state row for
  // whatever node id it is given.
  QCoro::Task<void> applyAttempt(bool correct, qint64 nodeId);

  // The counting nodes of the course that have no state row or are due now (a due time equal to now is
  // due), in the order the database returns them.
  QCoro::Task<std::vector<KnowledgeNode>> dueNodes(qint64 courseId);
  // At most five counting nodes, weakest first.
  QCoro::Task<std::vector<WeakestNode>> weakestNodes(qint64 courseId);
  // The state rows of the counting nodes that have one, by node id.
  QCoro::Task<QMap<qint64, StudentNodeState>> statesForCourse(qint64 courseId);
  // The mean mastery of the counting nodes as a rounded percentage; 0 without any.
  QCoro::Task<int> examReadiness(qint64 courseId);
  // examReadiness and the number of due nodes of every course.
  QCoro::Task<QMap<qint64, int>> readinessAcrossCourses();
  QCoro::Task<QMap<qint64, int>> todayDueAcrossCourses();
  // Forgets the model of every course.
  QCoro::Task<void> resetAll();

  // +0.25 for a correct answer, -0.35 for a wrong one, kept within 0.0 to 1.0.
  static double nextMastery(bool correct, double mastery);
  // The first step of 1, 3, 7, 14 above the current interval; 14 at the top.
  static qint64 nextInterval(qint64 intervalDays);

 private:
  QCoro::Task<std::vector<KnowledgeNode>> countingNodes(qint64 courseId);
  QCoro::Task<QMap<qint64, StudentNodeState>> statesFor(const std::vector<KnowledgeNode>& nodes);

  std::shared_ptr<AppDatabase> database_;
  std::shared_ptr<const Clock> clock_;
};

extern const rx::Provider<std::shared_ptr<StudentModelService>> studentModelServiceProvider;
