#pragma once

#include <span>

// The constant data of the prompt tables, generated from app/services/ai/prompts/<tag>.json.
struct AiPromptEntry {
  const char16_t* key;
  const char16_t* text;  // lines joined with single line feeds
};

struct AiPromptSource {
  const char16_t* tag;
  std::span<const AiPromptEntry> entries;
};

// The eleven tables in table order, English first.
std::span<const AiPromptSource> aiPromptSources();
