#pragma once

#include "services/ai/lecture_summary_result.h"

#include <QList>
#include <QString>
#include <QVariantMap>

// One task of the list as shown: the assignee ("Whole class" when none was named), the task and the
// due line ("Due ..."; empty when the task has no due text).
struct TaskAssignmentRow {
  QString assignee;
  QString task;
  QString dueLine;

  friend bool operator==(const TaskAssignmentRow&, const TaskAssignmentRow&) = default;
};

// The task list of a summary: its rows in the summary's order, or, when there are none, the one grey
// line shown instead ("No tasks this time" when the summary has a task section, else the hint to
// regenerate).
struct TaskAssignmentRows {
  QList<TaskAssignmentRow> rows;
  QString emptyText;

  friend bool operator==(const TaskAssignmentRows&, const TaskAssignmentRows&) = default;
};

TaskAssignmentRows taskRows(const LectureSummaryResult& summary);

// The form TaskAssignmentList.qml takes: {emptyText, rows: [{assignee, task, dueLine}]}.
QVariantMap taskRowsValue(const TaskAssignmentRows& rows);
