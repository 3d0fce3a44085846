#pragma once

// Port to the platform's audio recorder: a stream of PCM chunks from the microphone, with pause,
// resume, stop and the current input level. The application asks only for app PCM (16-bit, 16 kHz,
// mono) with every form of signal processing off; an adaptor that cannot deliver it fails to start.

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

struct RecordConfig {
  enum class Encoder { pcm16bits };
  Encoder encoder = Encoder::pcm16bits;
  int sampleRate = 16000;
  int numChannels = 1;
  int bitRate = 128000;
  bool autoGain = false;
  bool echoCancel = false;
  bool noiseSuppress = false;
  // This start opens the input again into the recording already running (its input failed or went
  // quiet): an adaptor that can tell a monitor of the speakers from a microphone does not continue a
  // recording that began on a microphone from a monitor (it fails to start instead).
  bool continuesRecording = false;
};

class AudioRecorder : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~AudioRecorder() override = default;

  // Whether the application may use the microphone.
  virtual QCoro::Task<bool> hasPermission() = 0;
  // Starts capturing; chunks then arrive through `pcm`. Throws when the stream cannot be started.
  virtual QCoro::Task<void> startStream(RecordConfig config) = 0;
  virtual QCoro::Task<void> pause() = 0;
  virtual QCoro::Task<void> resume() = 0;
  // Ends the stream; no chunk follows.
  virtual QCoro::Task<void> stop() = 0;
  // The input level of the newest audio in dBFS (0 is full scale; silence reads very low).
  virtual QCoro::Task<double> currentAmplitudeDbfs() = 0;
  // Ends any stream and frees the device; the recorder is not used again.
  virtual void release() = 0;

 signals:
  // One chunk of PCM in the configured format, whole samples only.
  void pcm(const QByteArray& chunk);
  // The stream failed after it was started (device lost, sound server gone and the like); no chunk
  // follows. The adaptor emits it on a later turn of the event loop than the failure, never from inside a
  // call of this port or of its backend's own signal, so a listener may call the recorder back (stop, a
  // new start) from inside it; and only while the stream that failed is still the running one, so a stop
  // or a new start in between leaves it behind. A listener adds no deferral of its own.
  void streamError(const QString& message);
};
