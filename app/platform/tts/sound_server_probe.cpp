/*
 * Opens one PulseAudio client connection and steps libpulse's main loop by hand on the calling
 * thread, so both callbacks run there too, between the steps. Each turn looks at the connection's
 * state, tells the silence at most once, asks whether the answer is still wanted, and then sleeps
 * in the poll for a bounded time. Built without libpulse, it reports an answer at once.
 */
#include "platform/tts/sound_server_probe.h"

#ifdef TALLOWIN_HAVE_LIBPULSE
#include <pulse/context.h>
#include <pulse/mainloop.h>
#endif

#include <algorithm>

namespace sound_server {

void watch(std::chrono::milliseconds silentAfter, const std::function<bool()>& wanted,
           const std::function<void(bool answers)>& report) {
#ifdef TALLOWIN_HAVE_LIBPULSE
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kAskEvery(100);
  const Clock::time_point silentAt = Clock::now() + silentAfter;
  pa_mainloop* loop = pa_mainloop_new();
  if (loop == nullptr) {
    report(true);
    return;
  }
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Tallowin");
  // With autospawn off, libpulse does not start a server itself, so a missing one shows as a
  // failed connection.
  if (context == nullptr || pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    report(true);
  } else {
    bool silenceTold = false;
    for (;;) {
      const pa_context_state_t state = pa_context_get_state(context);
      // Ready: the server took the client. Failed: no server listens (or it refused), so there is nothing
      // that could answer later.
      if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state)) {
        report(true);
        break;
      }
      const Clock::time_point now = Clock::now();
      if (!silenceTold && now >= silentAt) {
        report(false);
        silenceTold = true;
      }
      if (!wanted()) break;
      std::chrono::microseconds wait = kAskEvery;
      // With 30 ms left until the deadline the poll sleeps 30 ms instead of 100, so the silence is
      // told on time.
      if (!silenceTold) wait = std::min(wait, std::chrono::duration_cast<std::chrono::microseconds>(silentAt - now));
      // A negative timeout would let the poll block without limit, hence the floor of zero.
      if (pa_mainloop_prepare(loop, static_cast<int>(std::max<long long>(wait.count(), 0))) < 0 ||
          pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0) {
        break;
      }
    }
    pa_context_disconnect(context);
  }
  // The context uses the loop's API, so it is released before the loop is freed.
  if (context != nullptr) pa_context_unref(context);
  pa_mainloop_free(loop);
#else
  (void)silentAfter;
  (void)wanted;
  report(true);
#endif
}

}  // namespace sound_server
