#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The three prompt-table entries of one language that the speech-recognition prompt is built from:
// "sttCourse" (placeholder %name%), "sttTerms" (placeholder %terms%) and "listSep".
struct SttPromptTexts {
  QString courseTemplate;
  QString termsTemplate;
  QString listSep;

  // The course line with the name filled in, and the terms line with the words joined by listSep. A
  // filled-in value is not scanned again for placeholders.
  QString courseLine(const QString& name) const;
  QString termsLine(const QStringList& words) const;

  // The entries of the language whose speech code this is ("en", "ar", "de", "es", "fr", "hi",
  // "pt-BR", "ja", "ko", "zh-CN", "zh-TW"); any other code, or none, gives the current prompt table.
  static SttPromptTexts forSttCode(const std::optional<QString>& sttCode);
  // The entries of a prompt-table language tag ("en" … "zh-Hant"); an unknown tag gives English.
  static SttPromptTexts forLanguageTag(const QString& tag);
  // The entries of the current table: that of the AI-output language, else of the interface language,
  // else of the platform's locale (a language outside the eleven gives English).
  static SttPromptTexts current();
};
