/*
 * Builds the assistant from its ports; the web host is read once at that moment, so an existing
 * assistant keeps its host when the preference changes.
 */
#include "services/ai/chatgpt_assistant_provider.h"

#include "platform/platform_providers.h"

const rx::Provider<std::shared_ptr<ChatGptAssistant>> chatGptAssistantProvider(
    "chatGptAssistantProvider", [](rx::Ref& ref) {
      const std::shared_ptr<PreferenceStore> store = ref.watch(preferenceStoreProvider);
      return std::make_shared<ChatGptAssistant>(ref.watch(clipboardProvider), ref.watch(urlLauncherProvider),
                                                ChatGptAssistant::webHostFrom(*store));
    });
