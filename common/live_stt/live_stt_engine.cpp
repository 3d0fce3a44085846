/*
 * Turns an engine into its fixed name; a value outside the enumerators gives a null string,
 * leaving toString with the bare prefix.
 */
#include "live_stt/live_stt_engine.h"

QString liveSttEngineName(LiveSttEngine engine) {
  switch (engine) {
    case LiveSttEngine::senseVoice:
      return QStringLiteral("senseVoice");
    case LiveSttEngine::whisperBase:
      return QStringLiteral("whisperBase");
  }
  return {};
}

QString toString(LiveSttEngine engine) { return QStringLiteral("LiveSttEngine.") + liveSttEngineName(engine); }
