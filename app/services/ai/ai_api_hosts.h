#pragma once

#include <QUrl>

class PreferenceStore;

// The addresses of the language-model services. Each one is a setting so that a proxy or a test server
// can stand in for the public host; the request paths are fixed and appended by the clients.
struct AiApiHosts {
  QUrl openAi;     // public OpenAI API; its API base is this address with "/v1"
  QUrl anthropic;  // Anthropic messages API
  QUrl gemini;     // Gemini generateContent API
  QUrl chatGpt;    // the ChatGPT backend of the user's plan

  static AiApiHosts defaults();

  // The stored addresses; each one that is missing, blank or not an http(s) address with a host gives
  // its default. Failures of the store reach the caller.
  static AiApiHosts load(const PreferenceStore& store);

  // `host` with `path` appended (the host's own path kept, a "/" between them exactly once).
  static QUrl join(const QUrl& host, const QString& path);
};
