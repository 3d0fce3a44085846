#pragma once

// Port to the operating system's "do not sleep" request. `acquire` asks the system not to suspend
// while a capture runs (the display may still turn off); `release` withdraws the request. Both are
// best effort: adaptors swallow every failure, and repeated calls are harmless.

#include <memory>

class KeepAwake {
 public:
  virtual ~KeepAwake() = default;
  virtual void acquire() = 0;
  virtual void release() = 0;
};

// The adaptor of the platform the program runs on: logind's inhibitor lock on Linux,
// SetThreadExecutionState on Windows, nothing elsewhere.
std::unique_ptr<KeepAwake> createPlatformKeepAwake();
