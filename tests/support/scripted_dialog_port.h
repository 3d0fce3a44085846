#pragma once

#include "shared/ports/dialog_port.h"
#include "shared/ports/view_context.h"
#include "support/recording_ports.h"

#include <QCoroTimer>
#include <QList>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace test_support {

// A DialogPort with scripted answers, for flow tests. Each dialog records its request and gives the next
// queued answer of its kind after one turn of the event loop, as a real dialog answers later than it
// opens. A dialog without a queued answer fails the test's task with std::logic_error.
class ScriptedDialogPort final : public DialogPort {
 public:
  // Queues the answer of the next confirmation: true (confirm), false (cancel), nullopt (closed another way).
  void answerNext(std::optional<bool> answer) { answers_.append(answer); }
  // Queues the answer of the next text dialog (nullopt: cancelled).
  void answerNextText(std::optional<QString> answer) { textAnswers_.append(answer); }
  // Queues the value the next sheet or named dialog finishes with (nullopt: dismissed).
  void answerNextView(std::optional<QVariant> answer) { viewAnswers_.append(answer); }

  // Every dialog shown so far, in order, per kind.
  const QList<ConfirmDialogRequest>& shown() const { return shown_; }
  const QList<TextInputRequest>& textsShown() const { return textsShown_; }
  const QList<MessageRequest>& messagesShown() const { return messagesShown_; }
  const QList<NamedViewRequest>& viewsShown() const { return viewsShown_; }
  // Busy dialogs: their texts, and how many are still open.
  const QList<QString>& busyShown() const { return busyShown_; }
  int busyOpen() const { return *busyOpen_; }

  QCoro::Task<std::optional<bool>> confirm(ConfirmDialogRequest request) override {
    shown_.append(request);
    co_return co_await next(answers_);
  }
  QCoro::Task<std::optional<QString>> textInput(TextInputRequest request) override {
    textsShown_.append(request);
    co_return co_await next(textAnswers_);
  }
  QCoro::Task<void> message(MessageRequest request) override {
    messagesShown_.append(request);
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  }
  QCoro::Task<std::optional<QVariant>> sheet(NamedViewRequest request) override {
    viewsShown_.append(request);
    co_return co_await next(viewAnswers_);
  }
  QCoro::Task<std::optional<QVariant>> dialog(NamedViewRequest request) override {
    viewsShown_.append(request);
    co_return co_await next(viewAnswers_);
  }
  std::unique_ptr<BusyDialog> busy(QString text) override {
    busyShown_.append(text);
    ++*busyOpen_;
    return std::make_unique<CountedBusy>(busyOpen_);
  }

 private:
  class CountedBusy final : public BusyDialog {
   public:
    explicit CountedBusy(std::shared_ptr<int> open) : open_(std::move(open)) {}
    ~CountedBusy() override { close(); }
    void close() override {
      if (closed_) return;
      closed_ = true;
      --*open_;
    }

   private:
    std::shared_ptr<int> open_;
    bool closed_ = false;
  };

  template <typename T>
  static QCoro::Task<T> next(QList<T>& queue) {
    if (queue.isEmpty()) throw std::logic_error("a dialog was shown without a scripted answer");
    T answer = queue.takeFirst();
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return answer;
  }

  QList<std::optional<bool>> answers_;
  QList<std::optional<QString>> textAnswers_;
  QList<std::optional<QVariant>> viewAnswers_;
  QList<ConfirmDialogRequest> shown_;
  QList<TextInputRequest> textsShown_;
  QList<MessageRequest> messagesShown_;
  QList<NamedViewRequest> viewsShown_;
  QList<QString> busyShown_;
  std::shared_ptr<int> busyOpen_ = std::make_shared<int>(0);
};

// A screen's view context for flow tests: mounted until `unmount`, with a scripted dialog port and
// recording navigation and snack ports.
class FakeViewContext final : public ViewContext {
 public:
  explicit FakeViewContext(std::shared_ptr<PreferenceStore> preferences)
      : preferences_(std::move(preferences)),
        dialogs_(std::make_shared<ScriptedDialogPort>()),
        nav_(std::make_shared<RecordingNavPort>()),
        snacks_(std::make_shared<RecordingSnackPort>()) {}

  bool mounted() const override { return mounted_; }
  std::shared_ptr<DialogPort> dialogPort() const override { return dialogs_; }
  std::shared_ptr<NavPort> nav() const override { return nav_; }
  std::shared_ptr<SnackPort> snacks() const override { return snacks_; }
  std::shared_ptr<PreferenceStore> preferenceStore() const override { return preferences_; }

  void unmount() { mounted_ = false; }
  ScriptedDialogPort& dialogs() { return *dialogs_; }
  RecordingNavPort& navigation() { return *nav_; }
  RecordingSnackPort& snackBars() { return *snacks_; }

 private:
  std::shared_ptr<PreferenceStore> preferences_;
  std::shared_ptr<ScriptedDialogPort> dialogs_;
  std::shared_ptr<RecordingNavPort> nav_;
  std::shared_ptr<RecordingSnackPort> snacks_;
  bool mounted_ = true;
};

}  // namespace test_support
