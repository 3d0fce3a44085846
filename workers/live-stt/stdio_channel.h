#pragma once

#include <QByteArray>

#include <optional>

// The worker's end of its framed message stream. Frames travel on a private copy of stdout; stdout
// itself is pointed at stderr so that anything a library prints can never break a frame. Create one
// channel per process, before anything else writes to stdout.
class StdioChannel {
 public:
  StdioChannel();

  // The next frame's payload; nullopt at the end of stdin. `tooLarge` is set when a frame announces
  // more than live_stt_protocol::kMaxPayloadBytes (a broken stream).
  std::optional<QByteArray> readPayload(bool& tooLarge);

  // Writes a whole frame; ends the process with code 3 when the owner is gone.
  void sendFrame(const QByteArray& frame);

 private:
  int out_ = 1;
};
