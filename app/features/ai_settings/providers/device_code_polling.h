#pragma once

#include "core/clock.h"
#include "core/rx/rx.h"

#include <QCoroTask>

#include <chrono>
#include <functional>

// True while the AI settings screen polls a device code. The device-code dialog watches it and closes
// itself once it turns false, since the flow that runs the loop cannot close a dialog it opened.
extern const rx::StateProvider<bool> deviceCodePollingProvider;

// How the device-code loop ended.
enum class DeviceCodeLoopEnd { signedIn, timedOut, cancelled, pageClosed };

// The longest a device-code sign-in is polled.
inline constexpr std::chrono::seconds kDeviceCodeDeadline{900};

// Polls until `poll` gives true, the dialog was closed (`cancelled`), the page is gone (`mounted` false)
// or the deadline passed, waiting `intervalSeconds` (at least 1) between polls. A poll that is running
// when the dialog closes still counts: when it signs in, the loop ends signed in. A failing poll ends the
// loop with its failure.
struct DeviceCodeLoop {
  std::function<QCoro::Task<bool>()> poll;
  std::function<bool()> cancelled;
  std::function<bool()> mounted;
  int intervalSeconds = 5;
  std::shared_ptr<const Clock> clock;
  std::shared_ptr<Sleeper> sleeper;
};

QCoro::Task<DeviceCodeLoopEnd> runDeviceCodeLoop(DeviceCodeLoop loop);
