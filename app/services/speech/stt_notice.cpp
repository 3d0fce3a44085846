/*
 * Builds the notices from translated texts looked up at each call.
 */
#include "services/speech/stt_notice.h"

#include "l10n/l10n.h"

int SttNotice::downloadSizeMb(LiveSttEngine engine) { return engine == LiveSttEngine::senseVoice ? 240 : 160; }

SttNotice SttNotice::modelDownloading(LiveSttEngine engine) {
  return SttNotice{l10n::tr().liveModelDownloading(downloadSizeMb(engine))};
}

SttNotice SttNotice::modelFailed() { return SttNotice{l10n::tr().liveModelFailed()}; }

SttNotice SttNotice::modelDamaged() { return SttNotice{l10n::tr().liveModelDamaged()}; }

SttNotice SttNotice::recogniserNotStarted() { return SttNotice{l10n::tr().liveRecogniserNotStarted()}; }

// Compares with the text of the language now in effect, so a message made before a language change
// no longer matches.
bool SttNotice::isModelDamaged(const QString& message) { return message == modelDamaged().message; }
