/*
 * Constructs the sign-in failure from its ready message and dead flag.
 */
#include "services/ai/chatgpt_auth_exception.h"

ChatGptAuthException::ChatGptAuthException(QString message, bool dead)
    : message_(std::move(message)), utf8_(message_.toUtf8()), dead_(dead) {}
