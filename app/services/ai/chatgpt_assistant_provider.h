#pragma once

#include "core/rx/rx.h"
#include "services/ai/chatgpt_assistant.h"

#include <memory>

// The hand-off of a summary to the ChatGPT web page, over the system clipboard, the browser launcher
// and the web page's host from the preference store.
extern const rx::Provider<std::shared_ptr<ChatGptAssistant>> chatGptAssistantProvider;
