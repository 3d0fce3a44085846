#pragma once

#include "core/clock.h"
#include "services/speech/live/live_stt_backend.h"
#include "services/speech/live/live_stt_backend_factory.h"
#include "services/speech/live/live_stt_target.h"
#include "services/speech/live/stt_notice.h"
#include "services/speech/signal_stream.h"
#include "services/speech/speech_provider.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

// The speech provider of the on-device engine. It feeds the recording's PCM, with absolute byte
// offsets, to a recogniser in the "live-stt" worker and turns its results into final transcript events,
// converted to Traditional Chinese where the language asks for it. A missing model set is downloaded
// first; the download (once its first bytes arrive) and a failed preparation are told to the user as
// notices on the stream (SttNotice). At most maxBacklogBytes of audio are in flight: on a slow computer audio is lost to the
// live text rather than memory (the WAV file keeps it).
//
// Created with create(): preparations that outlive an operation keep the provider alive.
class LiveSttSpeechProvider final : public SpeechProvider, public std::enable_shared_from_this<LiveSttSpeechProvider> {
 public:
  // 60 s of 16 kHz mono 16-bit audio.
  static constexpr qint64 maxBacklogBytes = 1'920'000;

  using TextConverter = std::function<QString(const QString&)>;

  struct Options {
    // Model sets and recognisers; WorkerBackendFactory with its defaults when not set.
    std::shared_ptr<LiveSttBackendFactory> backends;
    // Loads the Simplified-to-Traditional conversion; S2twConverter::load() when not set.
    std::function<QCoro::Task<TextConverter>()> loadTraditional;
    // Measures the flush limits; a Qt timer when not set.
    std::shared_ptr<Sleeper> sleeper;
    std::chrono::milliseconds shortFlushLimit = std::chrono::seconds(5);  // pause, switch of engine
    std::chrono::milliseconds stopFlushLimit = std::chrono::seconds(30);
  };

  static std::shared_ptr<LiveSttSpeechProvider> create();
  static std::shared_ptr<LiveSttSpeechProvider> create(Options options);
  ~LiveSttSpeechProvider() override;

  QCoro::Task<void> initialize(QString language) override;
  std::shared_ptr<TranscriptStream> startListening() override;
  QCoro::Task<void> stopListening() override;
  QCoro::Task<void> pauseListening() override;
  QCoro::Task<void> resumeListening() override;
  QCoro::Task<void> setLanguage(QString language) override;
  QCoro::Task<void> dispose() override;

  // Takes the recording's PCM from now on; the first chunk lies at `startByteOffset` in the recording
  // (the bytes it already holds). Ends the previous subscription.
  void attachPcm(const PcmSignal& pcm, qint64 startByteOffset);

  const LiveSttTarget& target() const { return target_; }
  bool isListening() const { return listening_; }
  bool hasBackend() const { return backend_ != nullptr; }
  // Bytes fed to the recogniser and not yet processed.
  qint64 backlogBytes() const { return backlog_; }

 private:
  explicit LiveSttSpeechProvider(Options options);

  void schedulePrepare();
  QCoro::Task<void> prepare(int generation);
  // Downloads what is missing of the target's set and returns its paths; the user is told of the download
  // once its first bytes arrive, while the preparation `generation` is still the current one.
  QCoro::Task<LiveSttPaths> ensureModel(LiveSttTarget target, int generation);
  QCoro::Task<void> loadTraditional();
  void install(const std::shared_ptr<LiveSttBackend>& backend);
  void onPcm(const QByteArray& pcm);
  void onResult(const LiveSttResult& result);
  void onBackendFailed(LiveSttBackend* backend);
  QCoro::Task<void> flush(std::chrono::milliseconds limit);
  void dropBackend();
  void cancelPcm();
  void notify(const SttNotice& notice);

  Options options_;
  // Context of the PCM subscription; the connection ends with the provider at the latest.
  QObject pcmContext_;
  std::shared_ptr<TranscriptStream> stream_;
  QMetaObject::Connection pcm_;
  std::shared_ptr<LiveSttBackend> backend_;
  TextConverter traditional_;
  LiveSttTarget target_ = LiveSttTarget::forLanguage(QStringLiteral("zh-TW"));
  int generation_ = 0;
  bool listening_ = false;
  bool paused_ = false;
  qint64 nextByteOffset_ = 0;
  qint64 backlog_ = 0;
};
