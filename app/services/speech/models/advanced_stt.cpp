/*
 * Refuses every Whisper model download with a fixed message.
 */
#include "services/speech/models/advanced_stt.h"

QString AdvancedStt::downloadUnsupportedMessage() {
  return QStringLiteral("Whisper 模型下載目前僅支援 iPhone / iPad");
}

QCoro::Task<void> AdvancedStt::downloadWhisperModel() {
  throw UnsupportedOperationError(downloadUnsupportedMessage());
  // Never reached, but it makes this a coroutine, so the throw surfaces when the task is awaited.
  co_return;
}
