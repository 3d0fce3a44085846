// The "live-stt" worker process: runs the on-device recogniser apart from the application, because a
// model file the library cannot handle can make it call exit() or crash. Started by LiveSttWorker (for the
// recogniser, or for the voice-activity detector alone when its first message asks for that), or with the
// speaker-embedding argument by SpeakerEmbeddingWorker for the speaker-embedding extractor.

#include "sherpa_decoder.h"
#include "sherpa_runtime.h"
#include "speaker_embedding_loop.h"
#include "worker_loop.h"

#include "live_stt/speaker_embedding_protocol.h"

#include <QCoreApplication>

#if defined(__linux__)
#include <csignal>
#include <sys/prctl.h>
#endif

int main(int argc, char** argv) {
#if defined(__linux__)
  // End with the application even when it could not close the worker itself.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
  QCoreApplication application(argc, argv);
  // The worker lies in the application's data folder, beside the assets.
  const QString runtimeLibrary = SherpaRuntime::libraryPathIn(QCoreApplication::applicationDirPath());
  if (QCoreApplication::arguments().contains(QLatin1String(speaker_embedding_protocol::kWorkerArgument))) {
    return runSpeakerEmbeddingWorker(sherpaSpeakerExtractors(runtimeLibrary));
  }
  WorkerSetup setup;
  setup.runtimeLibrary = runtimeLibrary;
  setup.decoders = &SherpaDecoder::create;
  return runLiveSttWorker(setup);
}
