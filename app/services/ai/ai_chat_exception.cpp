#include "services/ai/ai_chat_exception.h"

AiChatException::AiChatException(QString message) : AppError(message) {}
