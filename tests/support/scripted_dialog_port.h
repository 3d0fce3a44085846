#pragma once

#include "shared/ports/dialog_port.h"
#include "shared/ports/view_context.h"

#include <QCoroTimer>
#include <QList>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace test_support {

// A DialogPort with scripted answers, for flow tests. Each `confirm` records its request and gives the
// next queued answer after one turn of the event loop, as a real dialog answers later than it opens. A
// dialog without a queued answer fails the test's task with std::logic_error.
class ScriptedDialogPort final : public DialogPort {
 public:
  // Queues the answer of the next dialog: true (confirm), false (cancel), nullopt (closed another way).
  void answerNext(std::optional<bool> answer) { answers_.append(answer); }

  // Every dialog shown so far, in order.
  const QList<ConfirmDialogRequest>& shown() const { return shown_; }

  QCoro::Task<std::optional<bool>> confirm(ConfirmDialogRequest request) override {
    shown_.append(request);
    if (answers_.isEmpty()) throw std::logic_error("a dialog was shown without a scripted answer");
    const std::optional<bool> answer = answers_.takeFirst();
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return answer;
  }

 private:
  QList<std::optional<bool>> answers_;
  QList<ConfirmDialogRequest> shown_;
};

// A screen's view context for flow tests: mounted until `unmount`, with a scripted dialog port.
class FakeViewContext final : public ViewContext {
 public:
  explicit FakeViewContext(std::shared_ptr<PreferenceStore> preferences)
      : preferences_(std::move(preferences)), dialogs_(std::make_shared<ScriptedDialogPort>()) {}

  bool mounted() const override { return mounted_; }
  std::shared_ptr<DialogPort> dialogPort() const override { return dialogs_; }
  std::shared_ptr<PreferenceStore> preferenceStore() const override { return preferences_; }

  void unmount() { mounted_ = false; }
  ScriptedDialogPort& dialogs() { return *dialogs_; }

 private:
  std::shared_ptr<PreferenceStore> preferences_;
  std::shared_ptr<ScriptedDialogPort> dialogs_;
  bool mounted_ = true;
};

}  // namespace test_support
