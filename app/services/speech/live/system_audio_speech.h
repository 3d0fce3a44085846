#pragma once

#include "services/speech/signal_stream.h"

#include <QString>
#include <QVariantMap>

#include <QCoroTask>

// Recognition of the computer's own audio output by a native recogniser. This platform has none: it
// reports itself unsupported, never starts, and its events are never subscribed.
class SystemAudioSpeech {
 public:
  static QCoro::Task<bool> isSupported();
  static QCoro::Task<bool> start(QString localeId);
  static QCoro::Task<void> stop();
  // The events of SystemAudioChannel.
  static SignalStream<QVariantMap> events();
};
