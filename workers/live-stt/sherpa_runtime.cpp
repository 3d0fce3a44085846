/*
 * Turns a sherpa-onnx library on disk into a SherpaRuntime whose function pointers can be called.
 * load() opens the library, asks it for its version through the first pointer it resolves, and
 * fills the remaining pointers only when that version matches. A step that fails throws, so the
 * caller gets either a complete runtime or none.
 */
#include "sherpa_runtime.h"

#include <QDir>

#include <stdexcept>

namespace {

// Fn is deduced from the target field, so the raw address is cast to whatever type that field
// declares. The compiler cannot check that the name and the field belong together: a wrong pairing
// compiles, resolves and then calls a function through the wrong signature.
template <typename Fn>
void resolve(QLibrary& library, const char* name, Fn& target) {
  target = reinterpret_cast<Fn>(library.resolve(name));
  if (target == nullptr) {
    throw std::runtime_error("sherpa-onnx: entry point " + std::string(name) + " missing in " +
                             library.fileName().toStdString());
  }
}

}  // namespace

// Only builds the path and does not look for the file; load() reports a missing one. On Linux,
// "/data" gives "/data/assets/sherpa-onnx/libsherpa-onnx-c-api.so".
QString SherpaRuntime::libraryPathIn(const QString& dataDir) {
#if defined(Q_OS_WIN)
  const QString name = QStringLiteral("sherpa-onnx-c-api.dll");
#elif defined(Q_OS_MACOS)
  const QString name = QStringLiteral("libsherpa-onnx-c-api.dylib");
#else
  const QString name = QStringLiteral("libsherpa-onnx-c-api.so");
#endif
  return QDir(dataDir).filePath(QStringLiteral("assets/sherpa-onnx/") + name);
}

std::unique_ptr<SherpaRuntime> SherpaRuntime::load(const QString& libraryPath) {
  // The constructor is private, so std::make_unique cannot reach it. Holding the object here also
  // frees it when a later step throws.
  std::unique_ptr<SherpaRuntime> runtime(new SherpaRuntime());
  QLibrary& library = runtime->library_;
  library.setFileName(libraryPath);
  if (!library.load()) {
    throw std::runtime_error("sherpa-onnx: cannot load " + libraryPath.toStdString() + ": " +
                             library.errorString().toStdString());
  }
  // Resolved ahead of the others so that a library of another version is reported as such, not as
  // one that lacks some entry point.
  resolve(library, "SherpaOnnxGetVersionStr", runtime->getVersionStr);
  const QString version = runtime->version();
  // The match is exact: "2.0.3" passes, "2.0.4" does not. A null version string arrives here as an
  // empty QString and is refused too.
  if (version != QLatin1String(kExpectedVersion)) {
    throw std::runtime_error("sherpa-onnx: " + libraryPath.toStdString() + " is version " + version.toStdString() +
                             ", expected " + kExpectedVersion);
  }
  // A pointer field added to the class needs its own line here, otherwise it stays null and the
  // first call through it crashes.
  resolve(library, "SherpaOnnxCreateOfflineRecognizer", runtime->createOfflineRecognizer);
  resolve(library, "SherpaOnnxDestroyOfflineRecognizer", runtime->destroyOfflineRecognizer);
  resolve(library, "SherpaOnnxCreateOfflineStream", runtime->createOfflineStream);
  resolve(library, "SherpaOnnxDestroyOfflineStream", runtime->destroyOfflineStream);
  resolve(library, "SherpaOnnxAcceptWaveformOffline", runtime->acceptWaveformOffline);
  resolve(library, "SherpaOnnxDecodeOfflineStream", runtime->decodeOfflineStream);
  resolve(library, "SherpaOnnxGetOfflineStreamResultAsJson", runtime->getOfflineStreamResultAsJson);
  resolve(library, "SherpaOnnxDestroyOfflineStreamResultJson", runtime->destroyOfflineStreamResultJson);
  resolve(library, "SherpaOnnxOfflineStreamSetOption", runtime->offlineStreamSetOption);
  resolve(library, "SherpaOnnxCreateVoiceActivityDetector", runtime->createVoiceActivityDetector);
  resolve(library, "SherpaOnnxDestroyVoiceActivityDetector", runtime->destroyVoiceActivityDetector);
  resolve(library, "SherpaOnnxVoiceActivityDetectorAcceptWaveform", runtime->voiceActivityDetectorAcceptWaveform);
  resolve(library, "SherpaOnnxVoiceActivityDetectorEmpty", runtime->voiceActivityDetectorEmpty);
  resolve(library, "SherpaOnnxVoiceActivityDetectorDetected", runtime->voiceActivityDetectorDetected);
  resolve(library, "SherpaOnnxVoiceActivityDetectorFront", runtime->voiceActivityDetectorFront);
  resolve(library, "SherpaOnnxVoiceActivityDetectorPop", runtime->voiceActivityDetectorPop);
  resolve(library, "SherpaOnnxDestroySpeechSegment", runtime->destroySpeechSegment);
  resolve(library, "SherpaOnnxVoiceActivityDetectorFlush", runtime->voiceActivityDetectorFlush);
  resolve(library, "SherpaOnnxVoiceActivityDetectorReset", runtime->voiceActivityDetectorReset);
  resolve(library, "SherpaOnnxCreateSpeakerEmbeddingExtractor", runtime->createSpeakerEmbeddingExtractor);
  resolve(library, "SherpaOnnxDestroySpeakerEmbeddingExtractor", runtime->destroySpeakerEmbeddingExtractor);
  resolve(library, "SherpaOnnxSpeakerEmbeddingExtractorDim", runtime->speakerEmbeddingExtractorDim);
  resolve(library, "SherpaOnnxSpeakerEmbeddingExtractorCreateStream", runtime->speakerEmbeddingExtractorCreateStream);
  resolve(library, "SherpaOnnxSpeakerEmbeddingExtractorIsReady", runtime->speakerEmbeddingExtractorIsReady);
  resolve(library, "SherpaOnnxSpeakerEmbeddingExtractorComputeEmbedding",
          runtime->speakerEmbeddingExtractorComputeEmbedding);
  resolve(library, "SherpaOnnxSpeakerEmbeddingExtractorDestroyEmbedding",
          runtime->speakerEmbeddingExtractorDestroyEmbedding);
  // The speaker-embedding extractor hands out online streams, so these three entry points feed,
  // finish and free its input.
  resolve(library, "SherpaOnnxOnlineStreamAcceptWaveform", runtime->onlineStreamAcceptWaveform);
  resolve(library, "SherpaOnnxOnlineStreamInputFinished", runtime->onlineStreamInputFinished);
  resolve(library, "SherpaOnnxDestroyOnlineStream", runtime->destroyOnlineStream);
  return runtime;
}

QString SherpaRuntime::version() const {
  // The null check lets version() be called on a runtime whose pointer is not resolved yet.
  const char* text = getVersionStr != nullptr ? getVersionStr() : nullptr;
  return text != nullptr ? QString::fromUtf8(text) : QString();
}
