#pragma once

// Keeps a Windows machine awake while capturing: SetThreadExecutionState from kernel32.dll with
// ES_CONTINUOUS | ES_SYSTEM_REQUIRED, and ES_CONTINUOUS alone to withdraw it. The function is looked up
// at every call and its result ignored.

#include "platform/keep_awake/keep_awake.h"

#ifdef _WIN32

class WindowsKeepAwake final : public KeepAwake {
 public:
  void acquire() override;
  void release() override;
};

#endif
