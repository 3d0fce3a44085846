#pragma once

// The ordered queue of a capture's file writes: steps run one after another in the order they were
// appended, never overlapping, and a failing step does not stop the ones after it. `drained` completes
// when every appended step has finished. Runs on the thread that owns it.

#include <QCoroTask>
#include <QObject>

#include <deque>
#include <functional>
#include <memory>

class CaptureWriteChain : public QObject {
  Q_OBJECT

 public:
  using Step = std::function<QCoro::Task<void>()>;

  explicit CaptureWriteChain(QObject* parent = nullptr);
  ~CaptureWriteChain() override;

  void append(Step step);
  QCoro::Task<void> drained();
  bool isIdle() const { return !running_ && queue_.empty(); }

 signals:
  void becameIdle();

 private:
  QCoro::Task<void> run();

  std::deque<Step> queue_;
  bool running_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One step of the chain for one chunk: the file write, then the window write when there is one; an
// error of either is swallowed so the next chunk is still written.
QCoro::Task<void> writeCapturePcm(std::function<QCoro::Task<void>()> fileWrite,
                                  std::function<QCoro::Task<void>()> windowWrite);
