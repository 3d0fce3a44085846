#pragma once

#include "core/clock.h"
#include "services/speech/cloud/cloud_speech_provider.h"
#include "services/speech/cloud/http_whisper_client.h"
#include "services/speech/cloud/latest_window_queue.h"
#include "services/speech/cloud/live_transcript_stabilizer.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPair>

#include <functional>
#include <memory>
#include <optional>

class PreferenceStore;

// The speech provider of the cloud live engine: transcribes the capture's audio windows one at a time on
// the self-hosted Whisper server and turns the overlapping answers into final text that never repeats
// and a partial tail. Only the newest waiting window is kept (a replaced window's file is deleted, its
// final mark survives), so at most one request is in flight. A failed window becomes an error on the
// stream and the next window is still sent. The server's address is read from the settings at
// initialize() and for every window.
//
// Created with create(): a drain that outlives a call keeps the provider alive. Every call comes from
// the UI thread.
class CloudWhisperSpeechProvider final : public CloudSpeechProvider,
                                         public std::enable_shared_from_this<CloudWhisperSpeechProvider> {
 public:
  struct Options {
    // The settings: the Whisper server's address. Required.
    std::shared_ptr<PreferenceStore> store;
    // The provider's own client; by default one over HttpWhisperClient::_createClient.
    std::function<std::unique_ptr<HttpWhisperClient>()> createClient;
    // The arrival time of events (epoch milliseconds); the system clock when not set.
    std::shared_ptr<const Clock> clock;
  };

  // Recent finals older than this before a window are not used as its prompt's context.
  static constexpr qint64 kContextMs = 30'000;
  static constexpr int kContextFinals = 3;

  static std::shared_ptr<CloudWhisperSpeechProvider> create(Options options);
  ~CloudWhisperSpeechProvider() override;

  // Stores the language and fails with WhisperStateError (`whisperCloudUnreachable`) when the server's
  // port does not take a connection.
  QCoro::Task<void> initialize(QString language) override;
  // Fails with SpeechStateError (alreadyRunning) while listening.
  std::shared_ptr<TranscriptStream> startListening() override;
  // Drains what waits, commits the partial tail and closes the stream.
  QCoro::Task<void> stopListening() override;
  QCoro::Task<void> pauseListening() override;
  QCoro::Task<void> resumeListening() override;
  QCoro::Task<void> setLanguage(QString language) override;
  // Stops listening, then closes the client.
  QCoro::Task<void> dispose() override;

  void attachChunks(const SignalStream<SttAudioWindow>& windows) override;
  void setLecturePrompt(QString courseName, QStringList terms) override;

  // The language sent to the server for a speech code: the recogniser language, with every Chinese
  // variant and automatic detection sent as "zh".
  static QString liveLanguage(const QString& speechCode);

 private:
  explicit CloudWhisperSpeechProvider(Options options);

  void subscribe();
  void onWindow(const SttAudioWindow& window);
  void kick();
  static QCoro::Task<void> drain(std::shared_ptr<CloudWhisperSpeechProvider> self);
  QCoro::Task<void> transcribe(SttAudioWindow window, bool isFinal);
  void commitPartial();
  void rememberFinal(qint64 endMs, const QString& text);
  QString recentContext(qint64 beforeMs) const;
  void emitText(const QString& text, bool isFinal);

  Options options_;
  std::unique_ptr<HttpWhisperClient> client_;
  LatestWindowQueue queue_;
  LiveTranscriptStabilizer stabilizer_;
  QList<QPair<qint64, QString>> recentFinals_;
  std::shared_ptr<TranscriptStream> stream_;
  std::optional<SignalStream<SttAudioWindow>> windows_;
  QObject context_;
  QMetaObject::Connection subscription_;
  QString language_ = QStringLiteral("zh-TW");
  std::optional<QString> courseName_;
  QStringList terms_;
  bool listening_ = false;
  bool paused_ = false;
  bool draining_ = false;
  QFuture<void> drainDone_;
  qint64 latestMs_ = 0;
};
