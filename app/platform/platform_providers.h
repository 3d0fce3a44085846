#pragma once

// Providers of what the operating system offers: the stores, the file picker, the clipboard, the browser,
// the share sheet and the system settings. Tests override them with the in-memory fakes and the recording
// ports.

#include "core/rx/rx.h"
#include "platform/clipboard/clipboard_port.h"
#include "platform/file_picker/qml_file_picker.h"
#include "platform/json_preference_store.h"
#include "platform/keychain_secure_store.h"
#include "platform/launcher/url_launcher.h"
#include "platform/settings/system_settings_launcher.h"
#include "platform/share/share_port.h"

// The key-value preference store, one per process ("preferences.json" in the configuration folder).
extern const rx::Provider<std::shared_ptr<PreferenceStore>> preferenceStoreProvider;

// The secure credential store (the system keyring).
extern const rx::Provider<std::shared_ptr<SecureStore>> secureStoreProvider;

// The file picker of the window.
extern const rx::Provider<std::shared_ptr<FilePicker>> filePickerProvider;

// The system clipboard.
extern const rx::Provider<std::shared_ptr<ClipboardPort>> clipboardProvider;

// Opens http and https addresses in the user's browser.
extern const rx::Provider<std::shared_ptr<UrlLauncher>> urlLauncherProvider;

// Hands files to the system's share sheet (on Linux: shows them in the file manager).
extern const rx::Provider<std::shared_ptr<SharePort>> sharePortProvider;

// Opens the system's sound settings (where the microphone is allowed and chosen).
extern const rx::Provider<std::shared_ptr<SystemSettingsLauncher>> systemSettingsLauncherProvider;
