/*
 * Prepares a summary's tasks for QML in two steps: taskRows builds typed, localized rows that can
 * be compared, and taskRowsValue converts them to nested maps.
 */
#include "features/lecture/widgets/task_assignment_rows.h"

#include "l10n/l10n.h"

#include <QVariantList>

TaskAssignmentRows taskRows(const LectureSummaryResult& summary) {
  const AppLocalizations& t = l10n::tr();
  TaskAssignmentRows list;
  for (const TaskAssignment& task : summary.taskAssignments()) {
    list.rows.append(TaskAssignmentRow{.assignee = task.assignee().isEmpty() ? t.taskWholeClass() : task.assignee(),
                                       .task = task.task(),
                                       .dueLine = task.due().isEmpty() ? QString() : t.taskDue(task.due())});
  }
  // Set only when there are no rows, so a non-empty emptyText means the list is empty.
  if (list.rows.isEmpty()) list.emptyText = summary.hasTaskAssignments() ? t.noTasksThisTime() : t.regenerateForSection();
  return list;
}

QVariantMap taskRowsValue(const TaskAssignmentRows& rows) {
  QVariantList items;
  for (const TaskAssignmentRow& row : rows.rows) {
    // These keys are the contract with the QML list; rename them on both sides together.
    items.append(QVariantMap{{QStringLiteral("assignee"), row.assignee},
                             {QStringLiteral("task"), row.task},
                             {QStringLiteral("dueLine"), row.dueLine}});
  }
  return {{QStringLiteral("emptyText"), rows.emptyText}, {QStringLiteral("rows"), items}};
}
