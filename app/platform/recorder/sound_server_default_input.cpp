/*
 * Asks the PulseAudio server for its default source over a short-lived connection, blocking the
 * calling thread until an answer, a failure or the deadline. The loop drives the connection to its
 * ready state and sends one query; the callback then leaves the name in a struct on the caller's
 * stack. Without libpulse the result is always none.
 */
#include "platform/recorder/sound_server_default_input.h"

#if defined(TALLOWIN_HAVE_LIBPULSE)
#include <QDeadlineTimer>

#include <pulse/pulseaudio.h>

#include <algorithm>
#endif

#if defined(TALLOWIN_HAVE_LIBPULSE)

namespace {

struct ServerInfoQuery {
  std::optional<QByteArray> defaultSource;
  bool answered = false;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* data) {
  auto* query = static_cast<ServerInfoQuery*>(data);
  if (info != nullptr && info->default_source_name != nullptr && info->default_source_name[0] != '\0') {
    query->defaultSource = QByteArray(info->default_source_name);
  }
  // Set even when no name came, so that the loop ends at once instead of running to the deadline.
  query->answered = true;
}

}  // namespace

std::optional<QByteArray> soundServerDefaultInput(std::chrono::milliseconds timeout) {
  // A private main loop on this thread: one connection, one question, closed again.
  pa_mainloop* loop = pa_mainloop_new();
  if (loop == nullptr) return std::nullopt;
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Tallowin");
  ServerInfoQuery query;
  pa_operation* operation = nullptr;
  // No server is started for this question.
  if (context != nullptr && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    const QDeadlineTimer deadline(timeout);
    while (!query.answered && !deadline.hasExpired()) {
      const pa_context_state_t state = pa_context_get_state(context);
      if (!PA_CONTEXT_IS_GOOD(state)) break;
      if (state == PA_CONTEXT_READY && operation == nullptr) {
        operation = pa_context_get_server_info(context, onServerInfo, &query);
        if (operation == nullptr) break;
      }
      const qint64 leftMs = std::max<qint64>(1, deadline.remainingTime());
      // The timeout is in microseconds: with 2500 ms left it waits at most 1,000,000, which fits
      // an int.
      if (pa_mainloop_prepare(loop, int(std::min<qint64>(leftMs, 1000)) * 1000) < 0 || pa_mainloop_poll(loop) < 0 ||
          pa_mainloop_dispatch(loop) < 0) {
        break;
      }
    }
  }
  if (operation != nullptr) {
    // The callback holds a pointer to the local `query`, so an unanswered operation must not call
    // it any more.
    if (!query.answered) pa_operation_cancel(operation);
    pa_operation_unref(operation);
  }
  if (context != nullptr) {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
  pa_mainloop_free(loop);
  return query.defaultSource;
}

#else

std::optional<QByteArray> soundServerDefaultInput(std::chrono::milliseconds) {
  // Other systems' backends in Qt mark their default input themselves.
  return std::nullopt;
}

#endif
