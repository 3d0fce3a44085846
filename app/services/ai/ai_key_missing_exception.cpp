/*
 * Takes the default message from the interface language when the exception is built.
 */
#include "services/ai/ai_key_missing_exception.h"

#include "l10n/l10n.h"

AiKeyMissingException::AiKeyMissingException() : AppError(l10n::tr().aiKeyMissing()) {}
