#pragma once

#include "services/audio/pcm_window_writer.h"
#include "services/speech/cloud/live_vad_gate.h"
#include "services/speech/cloud/pcm_rolling_window.h"
#include "services/speech/cloud/silero_vad_meter.h"

#include <QString>

#include <functional>
#include <memory>

// The cloud live engine's window writer inside the capture: after every second of audio it writes the
// last ten seconds as a WAV file beside the recording ("<stem>_win_0000.wav", counting up) and publishes
// it as an SttAudioWindow, marked final when the voice-activity gate hears an utterance end. Voiced time
// comes from a SileroVadMeter; until (or unless) its detector is ready, every chunk counts as voiced.
// The capture calls add() for each chunk in order, then flush() and close() when it stops.
class LivePcmWindows final : public PcmWindowWriter {
 public:
  LivePcmWindows(QString folder, std::function<void(const SttAudioWindow&)> onWindow, QString stem,
                 std::unique_ptr<SileroVadMeter> meter);

  QCoro::Task<void> add(QByteArray pcm) override;
  // Publishes the audio after the last whole second as a final window; without any, the end marker when
  // an utterance is open or a window went out since the last end marker.
  QCoro::Task<void> flush() override;
  // Frees the meter's detector.
  QCoro::Task<void> close() override;

  // The writers of a capture: each gets a meter with the options `meterOptions` gives at that moment.
  static PcmWindowWriterFactory factory(std::function<SileroVadMeterOptions()> meterOptions);

 private:
  QCoro::Task<void> publish(RollingPcmSlice slice, bool isFinal);
  void publishEndMarker();

  QString folder_;
  std::function<void(const SttAudioWindow&)> onWindow_;
  QString stem_;
  std::unique_ptr<SileroVadMeter> meter_;
  LiveVadGate gate_;
  PcmRollingWindow window_;
  int counter_ = 0;
  qint64 voicedMs_ = 0;
  bool meterStarted_ = false;
  bool publishedSinceEnd_ = false;
};
