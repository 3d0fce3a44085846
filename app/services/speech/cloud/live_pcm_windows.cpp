/*
 * Cuts incoming PCM into overlapping WAV windows and tells the listener where utterances end. Each
 * chunk is first measured by the meter, then appended to the rolling window; when that yields
 * slices, the gate is asked about one second per slice, and its answer decides whether the slice
 * is published as final. voicedMs_ carries the measured time across chunks too short to complete a
 * second, and publishedSinceEnd_ lets flush() know that windows went out with no end marker after
 * them.
 */
#include "services/speech/cloud/live_pcm_windows.h"

#include "core/log_categories.h"
#include "services/audio/wav_pcm.h"

#include <QDir>

LivePcmWindows::LivePcmWindows(QString folder, std::function<void(const SttAudioWindow&)> onWindow, QString stem,
                               std::unique_ptr<SileroVadMeter> meter)
    : folder_(std::move(folder)), onWindow_(std::move(onWindow)), stem_(std::move(stem)), meter_(std::move(meter)) {}

PcmWindowWriterFactory LivePcmWindows::factory(std::function<SileroVadMeterOptions()> meterOptions) {
  return [meterOptions = std::move(meterOptions)](const QString& folder,
                                                  std::function<void(const SttAudioWindow&)> onWindow,
                                                  const QString& stem) -> std::unique_ptr<PcmWindowWriter> {
    return std::make_unique<LivePcmWindows>(folder, std::move(onWindow), stem,
                                            std::make_unique<SileroVadMeter>(meterOptions()));
  };
}

QCoro::Task<void> LivePcmWindows::add(QByteArray pcm) {
  if (pcm.isEmpty()) co_return;
  if (!meterStarted_) {
    meterStarted_ = true;
    meter_->prepare();  // not awaited: chunks count as voiced until the detector is ready
  }
  QCoro::Task<qint64> measuring = meter_->voicedMs(pcm);
  voicedMs_ += co_await std::move(measuring);
  const QList<RollingPcmSlice> slices = window_.add(pcm);
  if (slices.isEmpty()) co_return;

  // The voiced time since the last slices is shared out over the new ones.
  const qint64 n = slices.size();
  const qint64 share = voicedMs_ / n;
  // The last slice takes the division's remainder so that no voiced millisecond is lost: 1,700 ms
  // over three slices gives 566, 566 and 568.
  const qint64 last = voicedMs_ - share * (n - 1);
  voicedMs_ = 0;
  for (qsizetype i = 0; i < slices.size(); ++i) {
    // Each slice stands for one new second, although its bytes reach back up to ten. A share above
    // 1,000 is held to 1,000 by the gate.
    const VadStep step = gate_.push(1000, static_cast<int>(i + 1 == slices.size() ? last : share));
    QCoro::Task<void> published = publish(slices.at(i), step.endOfUtterance);
    co_await std::move(published);
  }
}

QCoro::Task<void> LivePcmWindows::flush() {
  const bool wasInSpeech = gate_.inSpeech();
  const std::optional<RollingPcmSlice> rest = window_.consumeRemainder();
  voicedMs_ = 0;
  // Fewer than 32 bytes make no whole millisecond, so such a remainder is treated like none.
  if (rest && rest->endMs - rest->startMs >= 1) {
    QCoro::Task<void> published = publish(*rest, true);
    co_await std::move(published);
  } else if (wasInSpeech || publishedSinceEnd_) {
    publishEndMarker();
  }
}

QCoro::Task<void> LivePcmWindows::close() {
  QCoro::Task<void> closing = meter_->close();
  co_await std::move(closing);
}

QCoro::Task<void> LivePcmWindows::publish(RollingPcmSlice slice, bool isFinal) {
  const QString path = QDir(folder_).filePath(stem_ + QStringLiteral("_win_") +
                                              QStringLiteral("%1").arg(counter_, 4, 10, QLatin1Char('0')) +
                                              QStringLiteral(".wav"));
  // Counted up before the write, so a failed window leaves a gap in the numbering and its name is
  // not used again.
  ++counter_;
  try {
    QCoro::Task<void> written = WavPcm::writeFile(path, slice.bytes);
    co_await std::move(written);
  } catch (const std::exception& error) {
    // The recording itself is not touched; this window is left out.
    qCWarning(lcSpeech).noquote() << "[speech] a live window could not be written:" << error.what();
    // The end of an utterance still reaches the engine.
    if (isFinal) publishEndMarker();
    co_return;
  }
  publishedSinceEnd_ = true;
  if (onWindow_) onWindow_(SttAudioWindow{path, slice.startMs, slice.endMs - slice.startMs, isFinal});
}

void LivePcmWindows::publishEndMarker() {
  publishedSinceEnd_ = false;
  if (onWindow_) onWindow_(SttAudioWindow::endMarker());
}
