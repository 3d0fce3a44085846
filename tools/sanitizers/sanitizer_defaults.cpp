// Default options of AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer for a program built
// with TALLOWIN_SANITIZE=ON. Options set in the environment (ASAN_OPTIONS, ...) still come after these.

extern "C" {

// Any report ends the program at once with an abort, so the test that started it fails.
const char* __asan_default_options() { return "halt_on_error=1:abort_on_error=1:detect_leaks=1"; }

const char* __ubsan_default_options() { return "halt_on_error=1:abort_on_error=1:print_stacktrace=1"; }

// Mesa's software renderer (used under Xvfb) leaks at unload; nothing else is suppressed.
const char* __lsan_default_options() { return "suppressions=" TALLOWIN_LSAN_SUPPRESSIONS; }
}
