// Feeds arbitrary bytes to the reader of grammar-correction replies. A reply either reads as an object
// or fails with AiChatException; nothing else may escape, crash or leak. The blocks and the plain form
// never fail, blocks are never blank and the plain form is never empty.
#include "services/ai/ai_chat_exception.h"
#include "services/ai/grammar_parser.h"
#include "services/ai/llm_json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The message tables are not part of this build; the failure's text does not matter here.
QString LlmJson::parseFailedMessage() {
  return QStringLiteral("parse failed");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString reply = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  for (const GrammarParser::Block& block : GrammarParser::parseBlocks(reply)) {
    if (block.text.trimmed().isEmpty()) std::abort();
  }
  if (const auto plain = GrammarParser::plain(reply); plain && plain->isEmpty()) std::abort();
  try {
    if (!GrammarParser::parse(reply).is_object()) std::abort();
  } catch (const AiChatException&) {
  }
  return 0;
}
