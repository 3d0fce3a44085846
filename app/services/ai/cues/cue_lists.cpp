/*
 * Builds patterns for Arabic phrases, pairs each language tag with the cues of its builder, and
 * flattens the pairs into one list in the same order.
 */
#include "services/ai/cues/cue_lists.h"

namespace cue_lists {

ExamCue arabic(const QString& label) {
  return ExamCue::pattern(label, ExamCue::escapedWords(label).join(QStringLiteral("\\s+")));
}

Languages byLanguage(const LanguageBuilders& builders) {
  static const std::array<const char*, 11> tags = {"zh-Hant", "zh-Hans", "en", "ja", "ko", "es",
                                                   "fr",      "de",      "pt-BR", "hi", "ar"};
  Languages languages;
  languages.reserve(static_cast<qsizetype>(tags.size()));
  // Tag and builder are matched by position alone, so both arrays must change together.
  for (std::size_t i = 0; i < tags.size(); ++i) languages.append({QString::fromLatin1(tags[i]), builders[i]()});
  return languages;
}

QList<ExamCue> joined(const Languages& languages) {
  QList<ExamCue> cues;
  for (const auto& language : languages) cues += language.second;
  return cues;
}

}  // namespace cue_lists
