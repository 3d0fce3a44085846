#pragma once

#include "services/ai/ai_settings.h"
#include "services/ai/ai_vendor.h"

#include <QString>

#include <optional>
#include <variant>

// The rules of the AI settings screen as plain functions: which model counts as custom, the texts of the
// headings and status lines, which base URLs are valid, and what the save-key and connection-test buttons
// do with what is typed and what is stored.
namespace ai_settings_rules {

// The model is none of the vendor's suggested models (every model of the OpenAI-compatible server).
bool isCustomModel(AiVendor vendor, const QString& model);

// The hint of the custom-model field: the current model when it is custom (and not empty), else the
// vendor's example names.
QString modelHint(AiVendor vendor, const QString& model);

// "Using custom model: …" under the field when the current model is custom and not empty; "" otherwise.
QString usingCustomModelLine(AiVendor vendor, const QString& model);

// The key section's heading: `apiKeyOptional` for the OpenAI-compatible server, else `apiKeyFor(label)`.
QString keyHeading(AiVendor vendor);

// A status line: a green check mark (`ok`) or an orange warning mark, and its text.
struct StatusLine {
  bool ok = false;
  QString text;

  friend bool operator==(const StatusLine&, const StatusLine&) = default;
};

// `isSet` while a key is stored for the vendor, else `notSet`.
StatusLine keyStatus(const AiSettings& settings);
// The stored base URL while one is set, else `notSet`.
StatusLine baseUrlStatus(const AiSettings& settings);
// `signedInAs(label)` while a usable ChatGPT sign-in is stored, else `notSignedIn`.
StatusLine chatgptStatus(const AiSettings& settings);

// The text, without surrounding blanks, is an http or https address with a host.
bool isValidBaseUrl(const QString& text);

// What the save-key button does: show a snack (nothing is written) or store the trimmed key.
struct SaveKeyRefused {
  QString snack;
  friend bool operator==(const SaveKeyRefused&, const SaveKeyRefused&) = default;
};
struct SaveKey {
  QString key;
  friend bool operator==(const SaveKey&, const SaveKey&) = default;
};
using SaveKeyDecision = std::variant<SaveKeyRefused, SaveKey>;

SaveKeyDecision saveKeyDecision(const QString& typedKey, bool hasApiKey);

// What the connection test does. It stops with a snack before any request, asks the gateway with the
// stored settings (the ChatGPT plan), or asks it with a key, the stored model, the vendor and a base URL.
struct TestRefused {
  QString snack;
  friend bool operator==(const TestRefused&, const TestRefused&) = default;
};
struct TestWithStoredSettings {
  friend bool operator==(const TestWithStoredSettings&, const TestWithStoredSettings&) = default;
};
struct TestWith {
  QString apiKey;  // "" for a compatible server without a key
  QString model;
  AiVendor vendor = AiVendor::openai;
  QString baseUrl;
  friend bool operator==(const TestWith&, const TestWith&) = default;
};
using ConnectionTestPlan = std::variant<TestRefused, TestWithStoredSettings, TestWith>;

// Whether the stored key may go with this test: always, unless the OpenAI-compatible server is tested at a
// typed base URL other than the stored one (the stored key never goes to an address it was not saved for).
bool mayUseStoredKey(const AiSettings& settings, const QString& typedBaseUrl);

// The connection test for the stored settings and what is typed in the key and base-URL fields.
// `storedKey` is the vendor's stored key (AiSettingsNotifier::readApiKey); it is used only when nothing is
// typed in the key field and mayUseStoredKey allows it.
ConnectionTestPlan connectionTestPlan(const AiSettings& settings, const QString& typedKey,
                                      const QString& typedBaseUrl, const std::optional<QString>& storedKey);

// The prompt the connection test sends.
QString testPrompt();

}  // namespace ai_settings_rules
