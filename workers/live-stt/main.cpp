// The "live-stt" worker process: runs the on-device recogniser apart from the application, because a
// model file the library cannot handle can make it call exit() or crash. Started by LiveSttWorker.

#include "sherpa_decoder.h"
#include "sherpa_runtime.h"
#include "worker_loop.h"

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
  WorkerSetup setup;
  // The worker lies in the application's data folder, beside the assets.
  setup.runtimeLibrary = SherpaRuntime::libraryPathIn(QCoreApplication::applicationDirPath());
  setup.decoders = &SherpaDecoder::create;
  return runLiveSttWorker(setup);
}
