// Feeds arbitrary bytes to the readers of the ChatGPT backend's replies as a body: an event stream or a
// JSON response. The readers are lenient, so nothing may escape from them, nor crash or leak; an error
// detail is never longer than the body or its cut.
#include "services/ai/chatgpt_sse.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString body = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  (void)extractChatGptSseText(body);
  (void)extractChatGptSseError(body);
  (void)chatGptSseFailed(body);
  (void)extractChatGptSseImage(body);
  (void)extractChatGptResponseText(body);
  const QString detail = chatGptErrorDetail(body, 40);
  if (detail.size() > body.size()) std::abort();
  return 0;
}
