#pragma once

#include "core/rx/rx.h"
#include "services/speech/models/live_stt_model.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

// Starts the settling of what model downloads of an earlier run left under the model root that
// `modelRoot` finds (LiveSttModel::settleLeftovers) and returns its gate: closed from this call on,
// before anything is awaited, and opened when the settling has ended, also when it failed (logged).
std::shared_ptr<LiveSttSettlingGate> startLiveSttSettling(std::function<QCoro::Task<QString>()> modelRoot);

// The application's settling of the model root (AppDataDir::modelRoot), started on the first read: by the
// start-up (leftoverFilesProvider), or by whatever makes a model first. It watches nothing, so it runs
// once per container, that is once per process. The models of liveSttModelFactoryProvider and of the
// speech service are handed its gate.
extern const rx::Provider<std::shared_ptr<LiveSttSettlingGate>> liveSttSettlingProvider;
