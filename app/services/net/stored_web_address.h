#pragma once

#include <QUrl>

class PreferenceStore;

// The web address stored under the preference `key`: an http or https URL with a host, spaces around it
// ignored; `fallback` when none is stored or the stored text is no such address.
QUrl storedWebAddress(const PreferenceStore& store, const char* key, const QUrl& fallback);
