/*
 * Passes both requests to a system function found at run time, and does nothing when the lookup
 * fails.
 */
#include "platform/keep_awake/windows_keep_awake.h"

#ifdef _WIN32

#include <windows.h>

namespace {

constexpr unsigned long kEsContinuous = 0x80000000UL;
constexpr unsigned long kEsSystemRequired = 0x00000001UL;

void setExecutionState(unsigned long flags) {
  using SetThreadExecutionStateFn = unsigned long(WINAPI*)(unsigned long);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  auto function = reinterpret_cast<SetThreadExecutionStateFn>(GetProcAddress(kernel, "SetThreadExecutionState"));
  if (function == nullptr) return;
  function(flags);
}

}  // namespace

// Windows ties this request to the calling thread, so release() must run on the same thread to
// withdraw it.
void WindowsKeepAwake::acquire() { setExecutionState(kEsContinuous | kEsSystemRequired); }

void WindowsKeepAwake::release() { setExecutionState(kEsContinuous); }

#endif
