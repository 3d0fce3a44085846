/*
 * Maps a speech code to a model set, a recogniser language and the conversion flag; "auto" gives
 * whisperBase with an empty language.
 */
#include "services/speech/live/live_stt_target.h"

#include "services/speech/transcription_settings.h"

LiveSttTarget LiveSttTarget::forLanguage(const QString& speechCode) {
  const QString code = TranscriptionSettings::toWhisperLanguage(speechCode);
  LiveSttTarget target;
  const bool cjk = code == QLatin1String("zh") || code == QLatin1String("ja") || code == QLatin1String("ko");
  target.engine = cjk ? LiveSttEngine::senseVoice : LiveSttEngine::whisperBase;
  target.language = code == QLatin1String("auto") ? QString() : code;
  // Tested on speechCode, because the comparisons above use a code without a region.
  target.needsTraditional = speechCode.toLower() == QLatin1String("zh-tw");
  return target;
}
