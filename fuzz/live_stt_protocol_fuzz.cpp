// Feeds arbitrary bytes to the recogniser worker's protocol: as one payload of either direction, and as a
// byte stream cut into frames (in pieces of a length from the first byte). A payload decodes or is
// refused; a decoded message encodes to a frame that decodes and encodes to the same bytes again. The
// frame reader gives only payloads within the size limit, and none once the stream broke.
#include "live_stt/live_stt_protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace live_stt_protocol;

QByteArray payloadOf(const QByteArray& frame) { return frame.sliced(4); }

template <typename Message>
void checkStable(const std::optional<Message>& message, std::optional<Message> (*decode)(const QByteArray&)) {
  if (!message) return;
  const QByteArray once = encodeFrame(*message);
  const std::optional<Message> again = decode(payloadOf(once));
  if (!again || encodeFrame(*again) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
  checkStable<ToWorker>(decodeToWorker(bytes), &decodeToWorker);
  checkStable<FromWorker>(decodeFromWorker(bytes), &decodeFromWorker);

  const qsizetype piece = 1 + data[0] % 16;
  live_stt_protocol::FrameReader reader;
  for (qsizetype at = 0; at < bytes.size(); at += piece) {
    reader.append(bytes.mid(at, piece));
    while (const std::optional<QByteArray> payload = reader.next()) {
      if (reader.broken() || quint32(payload->size()) > kMaxPayloadBytes) std::abort();
      (void)decodeFromWorker(*payload);
    }
  }
  return 0;
}
