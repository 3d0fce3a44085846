#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

// A task the lecturer assigned: to a named person, or to the whole class when the assignee is empty.
class TaskAssignment {
 public:
  TaskAssignment() = default;
  TaskAssignment(QString assignee, QString task, QString due = {});

  const QString& assignee() const { return assignee_; }
  const QString& task() const { return task_; }  // never empty in a parsed list
  const QString& due() const { return due_; }    // as stated; empty when no deadline was given

  // The assignments a JSON value holds: a value that is not an array gives none; elements that are not
  // objects, and elements whose trimmed "task" is empty, are skipped. "task", "assignee" and "due" are
  // read in their text form (a number gives its decimal text), trimmed; absent or null gives empty.
  static QList<TaskAssignment> parseList(const nlohmann::ordered_json& value);

  // {"assignee", "task", "due"}, "due" only when not empty.
  nlohmann::ordered_json toJson() const;

  friend bool operator==(const TaskAssignment&, const TaskAssignment&) = default;

 private:
  QString assignee_;
  QString task_;
  QString due_;
};
