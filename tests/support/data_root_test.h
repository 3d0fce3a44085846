#pragma once

// A test over a real data root: the folder "root" in the test's temporary folder, and a provider
// container that resolves the data root there (besides the overrides the test adds) and opens the
// database in it.

#include "core/app_error.h"
#include "data/database_providers.h"

#include "support/await.h"
#include "support/fixed_data_root.h"
#include "support/temp_database.h"

#include <QDir>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace test_support {

class DataRootTest : public TempDatabaseTest {
 protected:
  void SetUp() override {
    TempDatabaseTest::SetUp();
    root_ = tempPath(QStringLiteral("root"));
    QDir().mkpath(root_);
  }

  void TearDown() override {
    database_.reset();
    container_.reset();
    TempDatabaseTest::TearDown();
  }

  // A fresh container over the data root, with the given overrides besides it; `database_` is its database.
  void makeContainer(std::vector<rx::Override> overrides) {
    database_.reset();
    container_.reset();
    overrides.push_back(dataRootProvider.overrideWithValue(std::make_shared<FixedDataRoot>(root_)));
    container_ = std::make_unique<rx::ProviderContainer>(std::move(overrides));
    database_ = container_->read(databaseProvider);
  }

  QString root_;
  std::unique_ptr<rx::ProviderContainer> container_;
  std::shared_ptr<AppDatabase> database_;
};

// What an awaited task threw: its message, or nothing when it succeeded.
template <typename T>
std::optional<QString> failureOf(QCoro::Task<T> task) {
  try {
    awaitTask(std::move(task));
  } catch (const AppError& error) {
    return error.message();
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
  return std::nullopt;
}

}  // namespace test_support
