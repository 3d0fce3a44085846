#pragma once

#include <QString>

#include <array>

// The language-model vendors the user can choose from. A vendor is stored by its member name
// (aiVendorName), which also names its secure-store entry.
enum class AiVendor { openai, chatgptSubscription, gemini, anthropic, openaiCompatible };

// Every vendor in the order of the vendor list, which is also the order the local data wipe clears them.
inline constexpr std::array<AiVendor, 5> kAllAiVendors = {
    AiVendor::openai, AiVendor::chatgptSubscription, AiVendor::gemini, AiVendor::anthropic,
    AiVendor::openaiCompatible};

// The member name, exactly as written above ("openai", "chatgptSubscription", ...).
QString aiVendorName(AiVendor vendor);
