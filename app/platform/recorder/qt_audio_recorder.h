#pragma once

// The audio recorder over Qt Multimedia's QAudioSource. The level is the peak of the newest chunk in
// dBFS. Qt's source applies no gain control, echo cancellation or noise suppression, and a PCM stream
// has no bit rate, so those settings need nothing here.
//
// A stream that fails (the sound server went away) reaches the source's stateChanged after the backend
// has stopped and deleted the device that start() returned: that device is never read again, and
// `streamError` is emitted on the next turn of the event loop (the one deferral the port promises), so
// that a listener that stops the recorder does not destroy the source inside its own signal; by then a
// stop or a new start has dropped it.

#include "platform/recorder/audio_recorder.h"

#include <QAudioDevice>
#include <QByteArrayView>
#include <QPointer>

#include <memory>

class QAudioSource;
class QIODevice;

// The level of the loudest sample of 16-bit little-endian PCM in dBFS; kSilenceDbfs for silence.
inline constexpr double kSilenceDbfs = -160.0;
double peakDbfs(QByteArrayView pcm16le);
// The whole 16-bit samples of `carry` followed by `data`; an odd last byte is kept in `carry` for the
// next chunk, since a source may cut a chunk in the middle of a sample.
QByteArray wholeSamples(QByteArray data, QByteArray& carry);

class QtAudioRecorder final : public AudioRecorder {
  Q_OBJECT

 public:
  // `deviceId` picks an input by its platform id (on PulseAudio the source name); empty means Qt's
  // default input at the time of each start. The application uses this recorder only where the build
  // has no libpulse (createSystemAudioRecorder), whose backends mark their default input themselves;
  // Qt 6.4's PulseAudio backend marks none and gives the first input it lists, so on PulseAudio name the
  // device.
  explicit QtAudioRecorder(QByteArray deviceId = {}, QObject* parent = nullptr);
  ~QtAudioRecorder() override;

  QCoro::Task<bool> hasPermission() override;
  QCoro::Task<void> startStream(RecordConfig config) override;
  QCoro::Task<void> pause() override;
  QCoro::Task<void> resume() override;
  QCoro::Task<void> stop() override;
  QCoro::Task<double> currentAmplitudeDbfs() override;
  void release() override;

 private:
  QAudioDevice pickDevice() const;
  void readAvailable();
  void stopNow();

  QByteArray deviceId_;
  std::unique_ptr<QAudioSource> source_;
  QPointer<QIODevice> io_;  // owned by source_'s backend, which deletes it when the stream fails
  QByteArray carry_;         // an odd byte waiting for the rest of its sample
  double lastDbfs_ = kSilenceDbfs;
  quint64 generation_ = 0;  // counts the sources made, so a queued error knows its own
};
