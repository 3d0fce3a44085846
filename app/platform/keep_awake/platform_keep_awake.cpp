/*
 * Picks the adaptor at compile time, so each build contains just one choice.
 */
#include "platform/keep_awake/keep_awake.h"
#include "platform/keep_awake/logind_keep_awake.h"
#include "platform/keep_awake/windows_keep_awake.h"

namespace {

// Lets callers on other systems use the port without checking for null.
class NoKeepAwake final : public KeepAwake {
 public:
  void acquire() override {}
  void release() override {}
};

}  // namespace

std::unique_ptr<KeepAwake> createPlatformKeepAwake() {
#if defined(_WIN32)
  return std::make_unique<WindowsKeepAwake>();
#elif defined(__linux__)
  return std::make_unique<LogindKeepAwake>();
#else
  return std::make_unique<NoKeepAwake>();
#endif
}
