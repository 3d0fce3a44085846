#include "services/speech/live_stt_target.h"

namespace {

// The recogniser code of a speech code: trimmed and lower-cased; "auto" stays; any Chinese code is "zh",
// any English code "en"; otherwise the part before the first "-" or "_".
QString whisperLanguageOf(const QString& speechCode) {
  const QString code = speechCode.trimmed().toLower();
  if (code == QLatin1String("auto")) return code;
  if (code.startsWith(QLatin1String("zh"))) return QStringLiteral("zh");
  if (code.startsWith(QLatin1String("en"))) return QStringLiteral("en");
  qsizetype cut = -1;
  for (qsizetype i = 0; i < code.size(); ++i) {
    if (code[i] == QLatin1Char('-') || code[i] == QLatin1Char('_')) {
      cut = i;
      break;
    }
  }
  return cut < 0 ? code : code.left(cut);
}

}  // namespace

LiveSttTarget LiveSttTarget::forLanguage(const QString& speechCode) {
  const QString code = whisperLanguageOf(speechCode);
  LiveSttTarget target;
  const bool cjk = code == QLatin1String("zh") || code == QLatin1String("ja") || code == QLatin1String("ko");
  target.engine = cjk ? LiveSttEngine::senseVoice : LiveSttEngine::whisperBase;
  target.language = code == QLatin1String("auto") ? QString() : code;
  target.needsTraditional = speechCode.toLower() == QLatin1String("zh-tw");
  return target;
}
