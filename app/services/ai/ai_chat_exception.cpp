/*
 * Keeps the message as UTF-8 too, so what() has bytes to point at.
 */
#include "services/ai/ai_chat_exception.h"

AiChatException::AiChatException(QString message, std::optional<int> httpStatus)
    : message_(std::move(message)), utf8_(message_.toUtf8()), httpStatus_(httpStatus) {}
