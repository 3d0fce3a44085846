#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace test_support {

// The longest time between two ticks of a 20 ms timer of the calling thread while it lives (and since
// the last tick): how long that thread's event loop was held, for example by a call that waits on a
// server.
class TickGaps {
 public:
  TickGaps() {
    since_.start();
    QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, since_.restart()); });
    timer_.start(20);
  }
  qint64 longestMs() { return std::max(longest_, since_.elapsed()); }

 private:
  QTimer timer_;
  QElapsedTimer since_;
  qint64 longest_ = 0;
};

}  // namespace test_support
