#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// The folder that holds the application's data (the database, "recordings", "uploads", "course_books",
// "exports"), resolved once per run, and the Documents folder where older versions kept it. The
// application's start-up hands the real one in (dataRootProvider); tests hand in their own.
class DataRoot {
 public:
  virtual ~DataRoot() = default;

  // The data root. Every call yields the one resolution of this run (or its failure).
  virtual QCoro::Task<QString> path() = 0;

  // The data root when its resolution has finished, for callers that cannot wait.
  virtual std::optional<QString> resolvedPath() const = 0;

  // The Documents folder, the old home of the data.
  virtual QString documentsFolder() const = 0;
};
