#pragma once

// On-device speech over the recogniser worker's test build (tests/live-stt-worker-fake: the real message
// loop and voice-activity detection, a scripted decoder): the model folder it expects and a speech service
// whose on-device provider starts it. Shared by the recording kill test, its child program and the
// end-to-end road; nothing here uses gtest.

#include "live_stt/live_stt_engine.h"
#include "services/speech/live/live_stt_speech_provider.h"
#include "services/speech/live/worker_backend_factory.h"
#include "services/speech/models/live_stt_model.h"
#include "services/speech/speech_service.h"

#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <memory>

namespace test_support {

// The recogniser's model folder under `modelRoot` with placeholder files that the worker's test build
// never opens, and the real voice-activity model. Empty when done, else what failed.
inline QString placeWorkerTestModels(const QString& modelRoot) {
  const QDir folder(QDir(modelRoot).filePath(LiveSttModel::folderName(LiveSttEngine::whisperBase)));
  if (!QDir().mkpath(folder.path())) return QStringLiteral("cannot create ") + folder.path();
  for (const QString& name : LiveSttModel::fileNames(LiveSttEngine::whisperBase)) {
    if (QFile::exists(folder.filePath(name))) continue;
    if (name == QLatin1String("silero_vad.onnx")) {
      const QString vad = buildDir() + QStringLiteral("/data/assets/vad/silero_vad.onnx");
      if (!QFile::copy(vad, folder.filePath(name))) return QStringLiteral("cannot copy ") + vad;
    } else {
      QFile file(folder.filePath(name));
      if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write ") + file.fileName();
      file.write("placeholder, not a model\n");
    }
  }
  return {};
}

// A speech service on the on-device engine whose recogniser is `workerProgram` over the models under
// `modelRoot`.
inline std::shared_ptr<SpeechService> workerSpeechService(QString modelRoot, QString workerProgram) {
  WorkerBackendFactory::Options backends;
  backends.modelRoot = [modelRoot]() -> QCoro::Task<QString> { co_return modelRoot; };
  backends.worker.program = std::move(workerProgram);
  auto factory = std::make_shared<WorkerBackendFactory>(std::move(backends));
  SpeechService::Options options;
  options.loadEngine = [] { return SttEngine::onDevice; };
  options.providers = SttProviders([factory]() -> std::shared_ptr<SpeechProvider> {
    LiveSttSpeechProvider::Options provider;
    provider.backends = factory;
    return LiveSttSpeechProvider::create(std::move(provider));
  });
  return std::make_shared<SpeechService>(std::move(options));
}

}  // namespace test_support
