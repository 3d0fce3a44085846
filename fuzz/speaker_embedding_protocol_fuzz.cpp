// Feeds arbitrary bytes to the speaker-embedding worker's protocol as one payload of either direction. A
// payload decodes or is refused; a decoded message encodes to a frame that decodes and encodes to the
// same bytes again.
#include "live_stt/speaker_embedding_protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace speaker_embedding_protocol;

template <typename Message>
void checkStable(const std::optional<Message>& message, std::optional<Message> (*decode)(const QByteArray&)) {
  if (!message) return;
  const QByteArray once = encodeFrame(*message);
  const std::optional<Message> again = decode(once.sliced(4));
  if (!again || encodeFrame(*again) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  checkStable<ToWorker>(decodeToWorker(bytes), &decodeToWorker);
  checkStable<FromWorker>(decodeFromWorker(bytes), &decodeFromWorker);
  return 0;
}
