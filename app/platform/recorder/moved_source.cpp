/*
 * Judges a recording's move to another source, and holds back arriving audio until follow() hands
 * it over or refuse() drops it.
 */
#include "platform/recorder/moved_source.h"

#include <utility>

namespace moved_source {

Verdict judge(bool onMicrophone, Known newIsMonitor, std::optional<Known> previousThere) {
  if (!previousThere) return Verdict::askPrevious;
  // The source the recording was on is still there: the move was the student's own choice.
  if (*previousThere == Known::yes && newIsMonitor != Known::unknown) return Verdict::follow;
  // Unknown counts as a monitor here, even with the previous source still there.
  if (onMicrophone && newIsMonitor != Known::no) return Verdict::refuse;
  return Verdict::followRescue;
}

QByteArray Hold::arrived(QByteArray data) {
  if (refused_ || data.isEmpty()) return {};
  if (holding_) {
    held_.append(data);
    return {};
  }
  return data;
}

void Hold::hold() {
  if (!refused_) holding_ = true;
}

QByteArray Hold::follow() {
  holding_ = false;
  if (refused_) return {};
  return std::exchange(held_, {});
}

// Lasting: later chunks are dropped, hold() no longer holds, and stopped() returns nothing.
void Hold::refuse() {
  refused_ = true;
  holding_ = false;
  held_.clear();
}

QByteArray Hold::stopped() {
  holding_ = false;
  return std::exchange(held_, {});
}

}  // namespace moved_source
