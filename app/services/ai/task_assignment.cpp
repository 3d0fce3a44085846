/*
 * Converts task assignments from and to JSON, leniently on reading: an unusable element is dropped
 * without failing the rest of the list.
 */
#include "services/ai/task_assignment.h"

#include "services/ai/json_reading.h"

using nlohmann::ordered_json;

using json_reading::trimmedTextOf;

TaskAssignment::TaskAssignment(QString assignee, QString task, QString due)
    : assignee_(std::move(assignee)), task_(std::move(task)), due_(std::move(due)) {}

QList<TaskAssignment> TaskAssignment::parseList(const ordered_json& value) {
  QList<TaskAssignment> list;
  if (!value.is_array()) return list;
  for (const ordered_json& element : value) {
    if (!element.is_object()) continue;
    QString task = trimmedTextOf(element, "task");
    // An assignment needs a task text, whereas an empty assignee or due is kept as a valid value.
    if (task.isEmpty()) continue;
    list.append(
        TaskAssignment(trimmedTextOf(element, "assignee"), std::move(task), trimmedTextOf(element, "due")));
  }
  return list;
}

ordered_json TaskAssignment::toJson() const {
  ordered_json object = ordered_json::object();
  object["assignee"] = assignee_.toStdString();
  object["task"] = task_.toStdString();
  // Left out when empty; parseList reads the absent member back as empty, so the round trip holds.
  if (!due_.isEmpty()) object["due"] = due_.toStdString();
  return object;
}
