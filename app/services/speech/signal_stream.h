#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QObject>

#include <functional>
#include <utility>

// A stream carried by a Qt signal with one argument, such as `RecordingService::pcmChunk`. Whoever
// subscribes decides when to end the subscription (by disconnecting); the sender is not owned.
template <typename T>
class SignalStream {
 public:
  using Slot = std::function<void(const T&)>;

  template <typename Sender>
  SignalStream(Sender* sender, void (Sender::*signal)(const T&))
      : connect_([sender, signal](QObject* context, Slot slot) {
          return QObject::connect(sender, signal, context, std::move(slot));
        }) {}

  // Delivers every later value to `slot` until the connection is ended or `context` or the sender is
  // destroyed.
  QMetaObject::Connection subscribe(QObject* context, Slot slot) const { return connect_(context, std::move(slot)); }

 private:
  std::function<QMetaObject::Connection(QObject*, Slot)> connect_;
};

// App PCM chunks (16-bit signed little-endian mono at 16 kHz).
using PcmSignal = SignalStream<QByteArray>;
