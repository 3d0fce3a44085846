#pragma once

#include <QObject>
#include <QVariant>
#include <QVariantMap>

// The event channel "penwick/system_audio_speech/events" of a native system-audio recogniser. No
// native side feeds it on this platform, so it never emits.
class SystemAudioChannel : public QObject {
  Q_OBJECT

 public:
  static constexpr auto kName = "penwick/system_audio_speech/events";

  static SystemAudioChannel& instance();

  // How a raw channel event reaches listeners: a map unaltered, anything else as an empty map.
  static QVariantMap toEvent(const QVariant& raw);

  // The number of listeners connected to `event`.
  int listenerCount() const { return receivers(SIGNAL(event(QVariantMap))); }

 signals:
  void event(const QVariantMap& event);
};
