// Default options of AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer for a program built
// with TALLOWIN_SANITIZE=ON. Options set in the environment (ASAN_OPTIONS, ...) still come after these.

#ifdef TALLOWIN_GL_DRIVER
#include <dlfcn.h>

namespace {

// Mesa's software renderer leaks at unload, and the GL stack unloads it before LeakSanitizer reports:
// the leak's frames then name no module, and its suppression by library name cannot match. Opening the
// driver once more with RTLD_NODELETE, before anything draws, keeps it mapped to the end of the process
// (Mesa's own open of the file gets this same object), so the report names it and the suppression holds.
// Nothing else is suppressed, and a process that never draws only has the file mapped.
[[gnu::constructor]] void keepGlDriverLoaded() { dlopen(TALLOWIN_GL_DRIVER, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE); }

}  // namespace
#endif

extern "C" {

// Any report ends the program at once with an abort, so the test that started it fails.
// intercept_strstr=0: the checking strstr measures the whole rest of the string at every call, and
// libspeechd splits speech-dispatcher's list of voices (thousands of lines) with one strstr a line, so
// creating the read-aloud engine took many minutes.
const char* __asan_default_options() {
  return "halt_on_error=1:abort_on_error=1:detect_leaks=1:intercept_strstr=0";
}

const char* __ubsan_default_options() { return "halt_on_error=1:abort_on_error=1:print_stacktrace=1"; }

// Mesa's software renderer (used under Xvfb) leaks at unload; nothing else is suppressed.
const char* __lsan_default_options() { return "suppressions=" TALLOWIN_LSAN_SUPPRESSIONS; }
}
