// Feeds arbitrary bytes to the reader of transcription answers. An answer either reads or fails with
// JsonFormatError; nothing else may escape, crash or leak. Every segment read has text, and its times
// are milliseconds within the range the reader declares.
#include "services/ai/json_format_error.h"
#include "services/speech/cloud/http_whisper_result.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString body = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  HttpWhisperResult result;
  try {
    result = HttpWhisperResult::parse(body);
  } catch (const JsonFormatError&) {
    return 0;
  }
  constexpr qint64 kLargestMs = 9'000'000'000'000'000;
  for (const HttpWhisperSegment& segment : result.segments) {
    if (segment.text.isEmpty()) std::abort();
    if (segment.startMs < -kLargestMs || segment.startMs > kLargestMs) std::abort();
    if (segment.endMs < -kLargestMs || segment.endMs > kLargestMs) std::abort();
  }
  return 0;
}
