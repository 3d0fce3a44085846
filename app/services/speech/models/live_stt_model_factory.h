#pragma once

#include "core/rx/rx.h"
#include "services/speech/models/live_stt_model.h"
#include "services/speech/workers/live_stt_worker.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class PreferenceStore;

// Makes the on-device model objects that a screen drives itself (the speech-model sheet's download):
// each under the model root, with the download sources read from the preference store when it is made.
class LiveSttModelFactory {
 public:
  struct Options {
    // The model root; AppDataDir::modelRoot() when not set.
    std::function<QCoro::Task<QString>()> modelRoot;
    // The stored sources (LiveSttModelSources::load) replace model.sources when a store is given.
    std::shared_ptr<const PreferenceStore> store;
    // Retry delay (3 s), time-outs and the sleeper between attempts.
    LiveSttModelOptions model;
  };

  explicit LiveSttModelFactory(Options options);

  // A model of `engine`. Fails when the model root cannot be found or the store cannot be read.
  QCoro::Task<std::shared_ptr<LiveSttModel>> create(LiveSttEngine engine) const;

 private:
  Options options_;
};

// The model options for the model root `root`: whether other accounts of the computer can write it
// (AppDataDir::isSharedModelRoot); `options` as given otherwise.
QCoro::Task<LiveSttModelOptions> liveSttOptionsForRoot(LiveSttModelOptions options, QString root);

// The load of a newly downloaded set by the recogniser (LiveSttModelOptions::checkLoad): a "live-stt"
// worker started for the set with the language left to the model and closed again once it is ready. It
// fails with LiveSttSetRefused when the native library refuses a file, and as the start fails otherwise
// (the worker missing, crashing, ended or not ready in time), which says nothing of the files.
std::function<QCoro::Task<void>(LiveSttPaths)> liveSttWorkerLoadCheck(LiveSttWorkerOptions worker = {});

// The application's factory: the platform's model root, the sources stored in the preference store, a
// new set (or a file that differs from the catalogue) loaded by the recogniser worker before it is taken,
// and the start-up's settling (liveSttSettlingProvider) awaited first.
extern const rx::Provider<std::shared_ptr<LiveSttModelFactory>> liveSttModelFactoryProvider;
