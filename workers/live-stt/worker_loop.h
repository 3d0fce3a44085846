#pragma once

#include "segment_decoder.h"

#include <QString>

// What a worker executable hands the message loop: where the sherpa-onnx library lies and how segments
// are decoded.
struct WorkerSetup {
  QString runtimeLibrary;
  SegmentDecoderFactory decoders;
};

// The "live-stt" worker: reads framed messages from stdin and answers on stdout (see
// live_stt/live_stt_protocol.h), one message at a time in arrival order.
//
// The first message must be Init. The worker loads the library and builds its engine (recogniser, then
// detector) and answers Ready, or Failed and ends. Every Feed is answered with Processed and every
// Flush with Flushed, also after a failure (reported by Failed first); a failed switch of language is
// answered with LanguageFailed. Results of a message are sent before its own answer. Close, or the end
// of stdin, frees the native objects and ends the worker.
//
// A first message InitDetector starts the detector-only mode instead: the worker loads the library and
// makes the Silero detector with the voiced-time meter's settings (no recogniser), answers Ready (or
// Failed and ends), then answers every Measure with Measured: the chunk's voiced milliseconds, counted
// in 512-sample windows with the samples behind the last whole window carried to the next chunk.
//
// Returns the process exit code: 0 after Close or the end of stdin, 1 after a failed start, 2 after a
// broken message stream.
int runLiveSttWorker(const WorkerSetup& setup);
