#pragma once

// A data root that is already resolved: the given folder, with the given Documents folder.

#include "data/data_root.h"

#include <QString>

namespace test_support {

class FixedDataRoot final : public DataRoot {
 public:
  explicit FixedDataRoot(QString root, QString documents = QString())
      : root_(std::move(root)), documents_(std::move(documents)) {}

  // Through a parameter: g++ 12 moves a member named in `co_return` out of the object
  // (docs/toolchain-notes.md), which would leave the root empty after the first call.
  QCoro::Task<QString> path() override { return given(root_); }
  std::optional<QString> resolvedPath() const override { return root_; }
  QString documentsFolder() const override { return documents_; }

 private:
  static QCoro::Task<QString> given(QString value) { co_return value; }

  QString root_;
  QString documents_;
};

}  // namespace test_support
