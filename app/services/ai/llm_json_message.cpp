/*
 * Supplies the reader's failure message from the interface language's message table.
 */
#include "l10n/l10n.h"
#include "services/ai/llm_json.h"

QString LlmJson::parseFailedMessage() {
  return l10n::tr().aiJsonParseFailed();
}
