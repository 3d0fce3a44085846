#pragma once

// The audio recorder over libpulse, talking to the PulseAudio server (or PipeWire's PulseAudio server)
// itself, on a connection of its own made at each start. Qt 6.4's PulseAudio backend keeps one
// connection for the whole process: when the server goes away and is not back within its one retry
// three seconds later, every later start fails with a fatal error until the program restarts
// (docs/decisions/audio-and-recording.md). Here a server that restarts is simply there again at the
// next start.
//
// Without a named device it records the server's default source at the time of each start. Chunks are
// what the server delivers (100 ms pieces; a hole the server reports in its buffer comes as silence of
// its length); the level is the peak of the newest chunk in dBFS. A stream is the running one from the
// moment its start begins, so what it delivers while the start still waits for the server is the
// recording's too. A stream or connection that fails reports `streamError` on a later turn of the event
// loop, and only while the stream that failed is still the running one.
//
// A move of the stream to another source is followed when the student made it (in the desktop's mixer,
// to a monitor of the speakers too); the server's rescue after an unplug, which is a move while the
// source the recording was on is gone, does not carry a recording on a microphone onto a monitor: what
// that monitor hears is left out and the stream reports `streamError` (moved_source.h). What arrives
// while a move is judged waits; a stop lets the judgement end and hands it over with the rest. A start
// with `RecordConfig::continuesRecording` goes back to the source the recording was on while it is
// there; when it is gone, one that was on a microphone refuses a monitor as the server's choice. A
// recording on a monitor (chosen as the input on purpose) follows whatever source the server gives it.

#include "platform/recorder/audio_recorder.h"

#include <memory>

class PulseAudioRecorder final : public AudioRecorder {
  Q_OBJECT

 public:
  // Whether this build can record through libpulse at all.
  static bool available();

  // `deviceId` picks a source by its server name; empty means the server's default source at each start.
  explicit PulseAudioRecorder(QByteArray deviceId = {}, QObject* parent = nullptr);
  ~PulseAudioRecorder() override;

  QCoro::Task<bool> hasPermission() override;
  QCoro::Task<void> startStream(RecordConfig config) override;
  QCoro::Task<void> pause() override;
  QCoro::Task<void> resume() override;
  QCoro::Task<void> stop() override;
  QCoro::Task<double> currentAmplitudeDbfs() override;
  void release() override;

  struct Stream;

 private:
  // Hands the PCM that `stream` received so far to the listeners, when it is still the running stream.
  void deliver(const std::shared_ptr<Stream>& stream);
  void handOver(Stream& stream);
  void failed(const std::shared_ptr<Stream>& stream, const QString& message);
  void stopNow();

  QByteArray deviceId_;
  std::shared_ptr<Stream> stream_;
  QByteArray carry_;  // an odd byte waiting for the rest of its sample
  double lastDbfs_;
  // The source the running recording is on (its name; empty before its first stream) and whether it is a
  // monitor of the speakers: as opened, and as moved since.
  QByteArray source_;
  bool onMonitor_ = false;
};
