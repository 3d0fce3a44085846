/*
 * Runs the worker as a loop over framed messages. The first payload chooses the mode: InitDetector
 * leads to runDetector(), which only measures voiced time, and Init builds a WhisperEngine. Both
 * modes load the runtime, build their models, send Ready and then handle one payload at a time on
 * the calling thread. Failures while handling a message are reported and the loop goes on, whereas
 * a payload that cannot be read or decoded ends it. Recognised text reaches the channel through
 * the engine's sink while a message is still being handled.
 */
#include "worker_loop.h"

#include "live_stt/live_stt_protocol.h"
#include "live_stt/model_file_trust.h"
#include "model_refused_error.h"
#include "sherpa_runtime.h"
#include "stdio_channel.h"
#include "voice_detector.h"
#include "voiced_time_counter.h"
#include "whisper_engine.h"

#include <stdexcept>
#include <memory>
#include <optional>

namespace {

using namespace live_stt_protocol;

// The recogniser's replies on the worker's frame channel.
class Channel : public StdioChannel {
 public:
  void send(const FromWorker& message) { sendFrame(encodeFrame(message)); }
};

QString describe(const std::exception& error) { return QString::fromLocal8Bit(error.what()); }


// The worker started for the detector alone: every Measure is answered with its voiced milliseconds.
int runDetector(Channel& channel, const WorkerSetup& setup, const InitDetector& start) {
  // Declared before the detector, so on every return the detector is destroyed first, while the
  // runtime it was built with still exists.
  std::unique_ptr<SherpaRuntime> runtime;
  std::unique_ptr<VoiceDetector> detector;
  try {
    runtime = SherpaRuntime::load(setup.runtimeLibrary);
    // Held until the end of the try block, which is after the detector has been built.
    std::vector<model_trust::ModelFileReader> held;
    if (start.onlyTrusted) {
      const QString refusal = model_trust::holdTrustedFiles({start.vad}, held);
      if (!refusal.isEmpty()) throw std::runtime_error(refusal.toStdString());
    }
    detector = std::make_unique<VoiceDetector>(*runtime, start.vad, DetectorUse::meter);
  } catch (const ModelRefusedError& error) {
    channel.send(ModelRefused{describe(error)});
    return 1;
  } catch (const std::exception& error) {
    channel.send(Failed{describe(error)});
    return 1;
  }
  VoiceDetector& vad = *detector;
  // The first callback reads the detector's state after the window went in, so a window counts as
  // voiced or not as a whole. The second empties the segment queue, as nothing here uses the
  // segments. Both refer to `vad`, which outlives the counter.
  VoicedTimeCounter counter({[&vad](const float* samples, int count) {
                               vad.acceptWaveform(samples, count);
                               return vad.detected();
                             },
                             [&vad] {
                               while (!vad.empty()) vad.takeFront();
                             }});
  channel.send(Ready{});

  bool tooLarge = false;
  for (;;) {
    const std::optional<QByteArray> payload = channel.readPayload(tooLarge);
    // No payload means either the end of the input, a normal exit with 0, or a payload over the
    // size limit, which gives 2.
    if (!payload) return tooLarge ? 2 : 0;
    const std::optional<ToWorker> message = decodeToWorker(*payload);
    if (!message) {
      // A message of the wrong kind is answered and passed over further down; one that cannot be
      // decoded ends the worker.
      channel.send(Failed{QStringLiteral("malformed message")});
      return 2;
    }
    if (std::holds_alternative<Close>(*message)) return 0;
    if (const Measure* measure = std::get_if<Measure>(&*message)) {
      channel.send(Measured{measure->id, counter.measure(measure->pcm)});
    } else {
      channel.send(Failed{QStringLiteral("the worker runs the voice-activity detector only")});
    }
  }
}

}  // namespace

int runLiveSttWorker(const WorkerSetup& setup) {
  Channel channel;
  bool tooLarge = false;
  const std::optional<QByteArray> first = channel.readPayload(tooLarge);
  // An input that ends before the first message gives 1 here, not 0 as in the loops, because the
  // worker never started.
  if (!first) return tooLarge ? 2 : 1;
  const std::optional<ToWorker> init = decodeToWorker(*first);
  if (init && std::holds_alternative<InitDetector>(*init)) {
    return runDetector(channel, setup, std::get<InitDetector>(*init));
  }
  if (!init || !std::holds_alternative<Init>(*init)) {
    channel.send(Failed{QStringLiteral("the first message was not Init")});
    return 1;
  }

  // The order of declaration matters: the engine keeps a reference to the runtime and its sink one
  // to the channel, so it must be destroyed before both.
  std::unique_ptr<SherpaRuntime> runtime;
  std::unique_ptr<WhisperEngine> engine;
  try {
    const Init& start = std::get<Init>(*init);
    runtime = SherpaRuntime::load(setup.runtimeLibrary);
    // The sink sends straight from inside feed(), flush() or setLanguage(), which puts the results
    // ahead of the reply sent after the call.
    engine = std::make_unique<WhisperEngine>(*runtime, start.paths, start.language, setup.decoders,
                                             [&channel](const LiveSttResult& result) { channel.send(result); });
  } catch (const ModelRefusedError& error) {
    // Told apart from every other failure of the start: only this one says the files are bad.
    channel.send(ModelRefused{describe(error)});
    return 1;
  } catch (const std::exception& error) {
    channel.send(Failed{describe(error)});
    return 1;
  }
  channel.send(Ready{});

  for (;;) {
    const std::optional<QByteArray> payload = channel.readPayload(tooLarge);
    if (!payload) {
      engine->close();
      return tooLarge ? 2 : 0;
    }
    const std::optional<ToWorker> message = decodeToWorker(*payload);
    if (!message) {
      channel.send(Failed{QStringLiteral("malformed message")});
      engine->close();
      return 2;
    }
    // A return inside a handler leaves only that lambda, so Close sets this flag and the loop ends
    // after the visit.
    bool closing = false;
    // std::visit needs a handler for each kind of message, so a kind added to ToWorker without one
    // does not compile.
    std::visit(Overloaded{
                   [&](const Init&) { channel.send(Failed{QStringLiteral("the worker has already started")}); },
                   [&](const Feed& feed) {
                     try {
                       engine->feed(feed.pcm, feed.byteOffset);
                     } catch (const std::exception& error) {
                       channel.send(Failed{describe(error)});
                     }
                     // Outside the try, so the sender gets this reply after a failure as well. It
                     // carries the chunk's size in bytes: 3200 for 100 ms of audio.
                     channel.send(Processed{feed.pcm.size()});
                   },
                   [&](const SetLanguage& change) {
                     try {
                       engine->setLanguage(change.language);
                     } catch (const LanguageSwitchError& error) {
                       channel.send(LanguageFailed{change.language, describe(error)});
                     } catch (const std::exception& error) {
                       channel.send(Failed{describe(error)});
                     }
                   },
                   [&](const Flush& flush) {
                     try {
                       engine->flush();
                     } catch (const std::exception& error) {
                       channel.send(Failed{describe(error)});
                     }
                     // Sent after the results that the flush produced, so the sender can take this
                     // id as the end of the text for the audio fed so far, except for samples
                     // short of a window.
                     channel.send(Flushed{flush.id});
                   },
                   [&](const Close&) { closing = true; },
                   [&](const InitDetector&) { channel.send(Failed{QStringLiteral("the worker has already started")}); },
                   [&](const Measure&) {
                     channel.send(Failed{QStringLiteral("the recogniser does not measure voiced time")});
                   },
               },
               *message);
    if (closing) {
      engine->close();
      return 0;
    }
  }
}
