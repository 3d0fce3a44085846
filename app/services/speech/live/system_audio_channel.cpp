/*
 * Shares one channel across the process, built on first use, and normalises raw events.
 */
#include "services/speech/live/system_audio_channel.h"

SystemAudioChannel& SystemAudioChannel::instance() {
  static SystemAudioChannel channel;
  return channel;
}

QVariantMap SystemAudioChannel::toEvent(const QVariant& raw) {
  return raw.typeId() == QMetaType::QVariantMap ? raw.toMap() : QVariantMap();
}
