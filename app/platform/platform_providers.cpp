#include "platform/platform_providers.h"

const rx::Provider<std::shared_ptr<PreferenceStore>> preferenceStoreProvider(
    "preferenceStoreProvider", [](rx::Ref&) -> std::shared_ptr<PreferenceStore> {
      return std::make_shared<JsonPreferenceStore>();
    });

const rx::Provider<std::shared_ptr<SecureStore>> secureStoreProvider(
    "secureStoreProvider", [](rx::Ref&) -> std::shared_ptr<SecureStore> {
      return std::make_shared<KeychainSecureStore>();
    });

const rx::Provider<std::shared_ptr<FilePicker>> filePickerProvider(
    "filePickerProvider", [](rx::Ref&) -> std::shared_ptr<FilePicker> { return std::make_shared<QmlFilePicker>(); });
