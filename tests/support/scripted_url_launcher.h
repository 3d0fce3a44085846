#pragma once

#include "platform/launcher/url_launcher.h"

#include <QList>
#include <QUrl>

namespace test_support {

// Records the addresses handed to the browser and answers with a set result.
class ScriptedLauncher final : public UrlLauncher {
 public:
  QCoro::Task<bool> launch(QUrl url) override {
    opened_.append(url);
    co_return answer_;
  }
  bool answer_ = true;
  QList<QUrl> opened_;
};

}  // namespace test_support
