/*
 * Gives the model sizes their stored and screen names and reads stored names back, with base for
 * whatever it cannot place.
 */
#include "services/speech/whisper_model.h"

namespace WhisperModelX {

QString name(WhisperModel model) {
  switch (model) {
    case WhisperModel::base: return QStringLiteral("base");
    case WhisperModel::small: return QStringLiteral("small");
    case WhisperModel::medium: return QStringLiteral("medium");
  }
  return QStringLiteral("base");
}

QString displayName(WhisperModel model) {
  switch (model) {
    case WhisperModel::base: return QStringLiteral("Base");
    case WhisperModel::small: return QStringLiteral("Small");
    case WhisperModel::medium: return QStringLiteral("Medium");
  }
  return QStringLiteral("Base");
}

WhisperModel fromId(const std::optional<QString>& id) {
  if (!id) return WhisperModel::base;
  static constexpr QStringView kPrefix = u"openai_whisper-";
  // "openai_whisper-Small" becomes "small". The prefix is matched with its case before the
  // lower-casing, so "OpenAI_whisper-small" keeps it and reads as base.
  const QString rest = (id->startsWith(kPrefix) ? id->sliced(kPrefix.size()) : *id).toLower();
  if (rest == u"small") return WhisperModel::small;
  if (rest == u"medium") return WhisperModel::medium;
  return WhisperModel::base;
}

}  // namespace WhisperModelX
