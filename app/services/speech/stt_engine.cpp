/*
 * Maps engines to stored ids and screen labels, and stored ids back to engines; a new engine needs
 * both a case in id() and a match in fromId(), or it reads back as appleAnalyzer.
 */
#include "services/speech/stt_engine.h"

#include "l10n/l10n.h"

namespace SttEngineX {

QString id(SttEngine engine) {
  switch (engine) {
    case SttEngine::appleAnalyzer: return QStringLiteral("appleAnalyzer");
    case SttEngine::whisper: return QStringLiteral("whisper");
    case SttEngine::whisperCloud: return QStringLiteral("whisperCloud");
    case SttEngine::onDevice: return QStringLiteral("onDevice");
  }
  return QStringLiteral("appleAnalyzer");
}

SttEngine fromId(const std::optional<QString>& id) {
  if (!id) return SttEngine::appleAnalyzer;
  if (*id == u"whisper") return SttEngine::whisper;
  if (*id == u"onDevice") return SttEngine::onDevice;
  // id() writes only "whisperCloud"; the other two are accepted on reading, so a stored
  // "whisperHttp" becomes "whisperCloud" once the engine is saved again.
  if (*id == u"whisperCloud" || *id == u"whisperHttp" || *id == u"whisperLargeV3") return SttEngine::whisperCloud;
  return SttEngine::appleAnalyzer;
}

QString shortLabelFor(SttEngine engine, std::optional<WhisperModel> model) {
  switch (engine) {
    case SttEngine::appleAnalyzer: return QStringLiteral("Analyzer");
    case SttEngine::whisper: {
      if (!model.has_value()) return QStringLiteral("Whisper");
      return QStringLiteral("Whisper ") + WhisperModelX::displayName(*model);
    }
    case SttEngine::whisperCloud: return QStringLiteral("Cloud v3");
    case SttEngine::onDevice: return l10n::tr().engineOnDevice();
  }
  return QStringLiteral("Analyzer");
}

}  // namespace SttEngineX
