#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The language-model vendors the user can choose from. A vendor is stored by its member name
// (aiVendorName), which also names its secure-store entry.
enum class AiVendor { openai, chatgptSubscription, gemini, anthropic, openaiCompatible };

// Every vendor in the order of the vendor list, which is also the order the local data wipe clears them.
inline constexpr std::array<AiVendor, 5> kAllAiVendors = {
    AiVendor::openai, AiVendor::chatgptSubscription, AiVendor::gemini, AiVendor::anthropic,
    AiVendor::openaiCompatible};

// The member name, exactly as written above ("openai", "chatgptSubscription", ...).
QString aiVendorName(AiVendor vendor);

// The vendor whose member name equals `name` exactly (case-sensitive); none for any other text.
std::optional<AiVendor> aiVendorFromName(const QString& name);

// The vendor's name on screen. The ChatGPT plan and the OpenAI-compatible server are named by the message
// table of the interface language in effect, read on every call; the others by their fixed names.
QString aiVendorLabel(AiVendor vendor);

// The models offered for the vendor, in the order shown; empty for the OpenAI-compatible server.
QStringList aiVendorSuggestedModels(AiVendor vendor);

// The first suggested model, or "" when the vendor suggests none.
QString aiVendorDefaultModel(AiVendor vendor);

// The hint of the free model field on the settings screen, in the interface language in effect.
QString aiVendorCustomModelHint(AiVendor vendor);
