/*
 * Binds each platform port to its desktop implementation. Every function here ignores its Ref, so
 * none of these objects depends on another provider, and each returns a pointer to the interface,
 * so users of a provider do not see the concrete class.
 */
#include "platform/platform_providers.h"

#include "platform/clipboard/qt_clipboard.h"
#include "platform/launcher/desktop_url_launcher.h"
#include "platform/settings/desktop_settings_launcher.h"
#include "platform/share/file_manager_share_port.h"

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be private to this file.
const rx::Provider<std::shared_ptr<PreferenceStore>> preferenceStoreProvider(
    "preferenceStoreProvider", [](rx::Ref&) -> std::shared_ptr<PreferenceStore> {
      // The constructor reads the settings file at once, so an unreadable file throws
      // PreferenceStoreError from here.
      return std::make_shared<JsonPreferenceStore>();
    });

const rx::Provider<std::shared_ptr<SecureStore>> secureStoreProvider(
    "secureStoreProvider", [](rx::Ref&) -> std::shared_ptr<SecureStore> {
      // Construction only stores the service name; the keyring is first contacted by a read, write
      // or remove.
      return std::make_shared<KeychainSecureStore>();
    });

const rx::Provider<std::shared_ptr<FilePicker>> filePickerProvider(
    "filePickerProvider", [](rx::Ref&) -> std::shared_ptr<FilePicker> { return std::make_shared<QmlFilePicker>(); });

const rx::Provider<std::shared_ptr<ClipboardPort>> clipboardProvider(
    "clipboardProvider", [](rx::Ref&) -> std::shared_ptr<ClipboardPort> { return std::make_shared<QtClipboard>(); });

const rx::Provider<std::shared_ptr<UrlLauncher>> urlLauncherProvider(
    "urlLauncherProvider", [](rx::Ref&) -> std::shared_ptr<UrlLauncher> { return std::make_shared<DesktopUrlLauncher>(); });

const rx::Provider<std::shared_ptr<SharePort>> sharePortProvider(
    "sharePortProvider", [](rx::Ref&) -> std::shared_ptr<SharePort> { return std::make_shared<FileManagerSharePort>(); });

const rx::Provider<std::shared_ptr<SystemSettingsLauncher>> systemSettingsLauncherProvider(
    "systemSettingsLauncherProvider",
    [](rx::Ref&) -> std::shared_ptr<SystemSettingsLauncher> { return std::make_shared<DesktopSettingsLauncher>(); });
