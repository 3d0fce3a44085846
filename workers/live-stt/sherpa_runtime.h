#pragma once

#include "sherpa_onnx_c_api.h"

#include <QLibrary>
#include <QString>

#include <memory>

// The sherpa-onnx C library, loaded at run time, with the entry points the worker uses. Loading checks
// the version string: the declarations in sherpa_onnx_c_api.h were measured against exactly this
// version, and another one could lay its structs out differently.
class SherpaRuntime {
 public:
  static constexpr const char* kExpectedVersion = "2.0.3";

  // Loads the library at `libraryPath` and resolves every entry point. Throws std::runtime_error naming
  // the file and the reason (not loadable, an entry point missing, another version).
  static std::unique_ptr<SherpaRuntime> load(const QString& libraryPath);

  // <data folder>/assets/sherpa-onnx/ and the platform's file name of the library.
  static QString libraryPathIn(const QString& dataDir);

  SherpaRuntime(const SherpaRuntime&) = delete;
  SherpaRuntime& operator=(const SherpaRuntime&) = delete;

  QString version() const;

  sherpa_c::GetVersionStr getVersionStr = nullptr;
  sherpa_c::CreateOfflineRecognizer createOfflineRecognizer = nullptr;
  sherpa_c::DestroyOfflineRecognizer destroyOfflineRecognizer = nullptr;
  sherpa_c::CreateOfflineStream createOfflineStream = nullptr;
  sherpa_c::DestroyOfflineStream destroyOfflineStream = nullptr;
  sherpa_c::AcceptWaveformOffline acceptWaveformOffline = nullptr;
  sherpa_c::DecodeOfflineStream decodeOfflineStream = nullptr;
  sherpa_c::GetOfflineStreamResultAsJson getOfflineStreamResultAsJson = nullptr;
  sherpa_c::DestroyOfflineStreamResultJson destroyOfflineStreamResultJson = nullptr;
  sherpa_c::OfflineStreamSetOption offlineStreamSetOption = nullptr;
  sherpa_c::CreateVoiceActivityDetector createVoiceActivityDetector = nullptr;
  sherpa_c::DestroyVoiceActivityDetector destroyVoiceActivityDetector = nullptr;
  sherpa_c::VoiceActivityDetectorAcceptWaveform voiceActivityDetectorAcceptWaveform = nullptr;
  sherpa_c::VoiceActivityDetectorEmpty voiceActivityDetectorEmpty = nullptr;
  sherpa_c::VoiceActivityDetectorDetected voiceActivityDetectorDetected = nullptr;
  sherpa_c::VoiceActivityDetectorFront voiceActivityDetectorFront = nullptr;
  sherpa_c::VoiceActivityDetectorPop voiceActivityDetectorPop = nullptr;
  sherpa_c::DestroySpeechSegment destroySpeechSegment = nullptr;
  sherpa_c::VoiceActivityDetectorFlush voiceActivityDetectorFlush = nullptr;
  sherpa_c::VoiceActivityDetectorReset voiceActivityDetectorReset = nullptr;
  sherpa_c::CreateSpeakerEmbeddingExtractor createSpeakerEmbeddingExtractor = nullptr;
  sherpa_c::DestroySpeakerEmbeddingExtractor destroySpeakerEmbeddingExtractor = nullptr;
  sherpa_c::SpeakerEmbeddingExtractorDim speakerEmbeddingExtractorDim = nullptr;
  sherpa_c::SpeakerEmbeddingExtractorCreateStream speakerEmbeddingExtractorCreateStream = nullptr;
  sherpa_c::SpeakerEmbeddingExtractorIsReady speakerEmbeddingExtractorIsReady = nullptr;
  sherpa_c::SpeakerEmbeddingExtractorComputeEmbedding speakerEmbeddingExtractorComputeEmbedding = nullptr;
  sherpa_c::SpeakerEmbeddingExtractorDestroyEmbedding speakerEmbeddingExtractorDestroyEmbedding = nullptr;
  sherpa_c::OnlineStreamAcceptWaveform onlineStreamAcceptWaveform = nullptr;
  sherpa_c::OnlineStreamInputFinished onlineStreamInputFinished = nullptr;
  sherpa_c::DestroyOnlineStream destroyOnlineStream = nullptr;

 private:
  SherpaRuntime() = default;
  QLibrary library_;
};
