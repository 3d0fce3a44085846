#include "services/speech/stt_engine.h"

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
  if (*id == u"whisperCloud" || *id == u"whisperHttp" || *id == u"whisperLargeV3") return SttEngine::whisperCloud;
  return SttEngine::appleAnalyzer;
}

}  // namespace SttEngineX
