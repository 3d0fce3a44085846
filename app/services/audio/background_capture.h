#pragma once

// Keeps the computer awake while a capture runs. One process-wide flag: `begin` asks the platform's
// keep-awake adaptor once, `end` withdraws it once; repeated calls are harmless and every failure of
// the adaptor is swallowed. Called on the UI thread.

#include "platform/keep_awake/keep_awake.h"

#include <memory>

class BackgroundCapture {
 public:
  static void begin();
  static void end();
  static bool isActive();

  // Replaces the adaptor (tests hand in a recording fake); returns the previous one. With none set,
  // the platform's adaptor is created on first use and dropped when the application object ends.
  static std::shared_ptr<KeepAwake> setKeepAwake(std::shared_ptr<KeepAwake> keepAwake);
};
