// Feeds arbitrary bytes to the reader of WAV headers, as the start of a file whose length comes from the
// first eight bytes. A header reads or is none; what it reads lies within the file, and its duration is
// computed without overflow.
#include "services/audio/wav_pcm.h"

#include <QtEndian>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const QByteArrayView head(reinterpret_cast<const char*>(data) + 8, static_cast<qsizetype>(size - 8));
  // A file as large as a disk may hold (up to 1 TiB), and at least as long as what was read of it.
  const qint64 length = head.size() + qint64(qFromLittleEndian<quint64>(data) % (quint64(1) << 40));
  const std::optional<WavInfo> info = WavPcm::parseInfo(head, length);
  if (!info) return 0;
  if (info->dataOffset < 12 || info->dataOffset > head.size()) std::abort();
  if (info->dataBytes < 0 || info->dataOffset + info->dataBytes > length) std::abort();
  if (info->durationMs() < 0) std::abort();
  (void)info->matchesAppPcm();
  return 0;
}
