/*
 * Runs queued coroutine steps one at a time: append starts the loop when none is running, and the
 * loop signals once the queue is empty.
 */
#include "services/audio/capture_write_chain.h"

#include <QCoroSignal>

CaptureWriteChain::CaptureWriteChain(QObject* parent) : QObject(parent) {}

CaptureWriteChain::~CaptureWriteChain() { *alive_ = false; }

void CaptureWriteChain::append(Step step) {
  queue_.push_back(std::move(step));
  if (!running_) run();  // runs at once; suspends only when a step does
}

QCoro::Task<void> CaptureWriteChain::run() {
  running_ = true;
  // This copy outlives the object, so after a step the loop can tell that the chain was destroyed
  // without touching its members.
  const std::shared_ptr<bool> alive = alive_;
  while (!queue_.empty()) {
    Step step = std::move(queue_.front());
    queue_.pop_front();
    try {
      co_await step();
    } catch (...) {
      // A failed write must not stop the chunks after it.
    }
    if (!*alive) co_return;
  }
  // Cleared before the signal, so a slot that appends starts a new loop.
  running_ = false;
  emit becameIdle();
}

QCoro::Task<void> CaptureWriteChain::drained() {
  // Checked again after each signal, because another slot may have appended meanwhile.
  while (!isIdle()) {
    co_await qCoro(this, &CaptureWriteChain::becameIdle);
  }
}

QCoro::Task<void> writeCapturePcm(std::function<QCoro::Task<void>()> fileWrite,
                                  std::function<QCoro::Task<void>()> windowWrite) {
  try {
    co_await fileWrite();
  } catch (...) {
  }
  if (windowWrite) {
    try {
      co_await windowWrite();
    } catch (...) {
    }
  }
}
