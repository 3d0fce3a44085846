#pragma once

#include "data/data_root.h"

// The data root of the running application: AppDataDir's one resolution per process.
class AppDataRoot final : public DataRoot {
 public:
  QCoro::Task<QString> path() override;
  std::optional<QString> resolvedPath() const override;
  QString documentsFolder() const override;
};
