#pragma once

#include "services/speech/live/live_stt_backend.h"
#include "services/speech/models/live_stt_download_error.h"

#include "live_stt/live_stt_engine.h"
#include "live_stt/live_stt_paths.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// Where the on-device provider gets its model sets and recognisers from.
class LiveSttBackendFactory {
 public:
  virtual ~LiveSttBackendFactory() = default;

  // True when the engine's model set is complete on disk.
  virtual QCoro::Task<bool> isModelReady(LiveSttEngine engine) = 0;
  // The failure that a download of the engine's set is held back by, when one is: the recogniser refused
  // the files its addresses serve, and nothing has changed since that calls for another try
  // (live_stt_refusals). ensureModel then fails with it before it downloads anything. None by default.
  virtual QCoro::Task<std::optional<LiveSttDownloadError>> heldBackDownload(LiveSttEngine engine) {
    (void)engine;
    co_return std::nullopt;
  }
  // Downloads what is missing of the set and returns its paths. `onDownloading` (may be empty) is called
  // once, when the first bytes of a missing file have arrived and were written: never for a set that is
  // complete on disk, nor for a download that fails before any byte arrives (no server, a refused
  // connection, a held-back download).
  virtual QCoro::Task<LiveSttPaths> ensureModel(LiveSttEngine engine, std::function<void()> onDownloading) = 0;
  // A running recogniser for the set and language (empty = detected by the model). Fails with
  // LiveSttSetRefused (live_stt_model.h) when the recogniser refuses the set's files; any other failure
  // means that the recogniser did not start.
  virtual QCoro::Task<std::shared_ptr<LiveSttBackend>> start(QString language, LiveSttPaths paths) = 0;
};
