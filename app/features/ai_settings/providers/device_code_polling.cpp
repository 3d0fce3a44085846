/*
 * Runs the device-code sign-in as a loop of polls and waits, checking for an end before each poll,
 * and holds the flag that tells the dialog whether polling goes on.
 */
#include "features/ai_settings/providers/device_code_polling.h"

#include <algorithm>

const rx::StateProvider<bool> deviceCodePollingProvider("deviceCodePollingProvider", [](rx::Ref&) { return false; });

QCoro::Task<DeviceCodeLoopEnd> runDeviceCodeLoop(DeviceCodeLoop loop) {
  // Fixed once on the monotonic clock, so changes to the system time do not move it: a start at
  // 1,000 ms gives a deadline of 901,000 ms.
  const qint64 deadline =
      loop.clock->monotonicMs() + std::chrono::duration_cast<std::chrono::milliseconds>(kDeviceCodeDeadline).count();
  // A value of 0 or below becomes 1 second, which keeps the loop from polling without a pause.
  const std::chrono::seconds interval{std::max(loop.intervalSeconds, 1)};
  while (!loop.cancelled()) {
    // Checked only between polls, so a poll begun just before the deadline may still end in
    // signedIn.
    if (loop.clock->monotonicMs() >= deadline) co_return DeviceCodeLoopEnd::timedOut;
    if (!loop.mounted()) co_return DeviceCodeLoopEnd::pageClosed;
    auto polling = loop.poll();
    if (co_await std::move(polling)) co_return DeviceCodeLoopEnd::signedIn;
    auto waiting = loop.sleeper->sleep(interval);
    co_await std::move(waiting);
  }
  co_return DeviceCodeLoopEnd::cancelled;
}
