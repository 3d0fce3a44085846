#include "platform/tts/sound_server_probe.h"

#ifdef TALLOWIN_HAVE_LIBPULSE
#include <pulse/context.h>
#include <pulse/mainloop.h>
#endif

namespace sound_server {

bool answers(std::chrono::milliseconds bound) {
#ifdef TALLOWIN_HAVE_LIBPULSE
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + bound;
  pa_mainloop* loop = pa_mainloop_new();
  if (loop == nullptr) return true;
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Tallowin");
  bool answered = true;
  if (context != nullptr && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    answered = false;
    for (;;) {
      const pa_context_state_t state = pa_context_get_state(context);
      // Ready: the server took the client. Failed: no server listens (or it refused), so there is nothing
      // that could answer later.
      if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state)) {
        answered = true;
        break;
      }
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 || pa_mainloop_poll(loop) < 0 ||
          pa_mainloop_dispatch(loop) < 0) {
        break;
      }
    }
    pa_context_disconnect(context);
  }
  if (context != nullptr) pa_context_unref(context);
  pa_mainloop_free(loop);
  return answered;
#else
  (void)bound;
  return true;
#endif
}

}  // namespace sound_server
