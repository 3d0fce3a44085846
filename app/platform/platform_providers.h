#pragma once

// Providers of what the operating system offers: the stores and the file picker. Tests override them
// with the in-memory fakes and the scripted picker.

#include "core/rx/rx.h"
#include "platform/file_picker/qml_file_picker.h"
#include "platform/json_preference_store.h"
#include "platform/keychain_secure_store.h"

// The key-value preference store, one per process ("preferences.json" in the configuration folder).
extern const rx::Provider<std::shared_ptr<PreferenceStore>> preferenceStoreProvider;

// The secure credential store (the system keyring).
extern const rx::Provider<std::shared_ptr<SecureStore>> secureStoreProvider;

// The file picker of the window.
extern const rx::Provider<std::shared_ptr<FilePicker>> filePickerProvider;
