#pragma once

// The messages between the application and the "live-stt" worker started in its speaker-embedding mode
// (the worker argument below). The framing is the recogniser's (live_stt_protocol.h): a 32-bit
// little-endian payload length, one type byte and the fields. The type bytes differ from the
// recogniser's, so a frame of one mode never decodes as a message of the other.
//
// This file is compiled into both the application library and the worker, so it needs Qt Core only.

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace speaker_embedding_protocol {

// The worker's command-line argument that selects this mode.
inline constexpr char kWorkerArgument[] = "--speaker-embedding";

// Audio shorter than this (0.4 s at 16 kHz) gives no embedding.
inline constexpr int kMinSamples = 6400;

// ---- to the worker ----
struct Start {  // the first message: the extractor's model file
  QString model;
  // The file lies in a model root that other accounts can write: the worker checks it against the rule
  // of model_file_trust.h before it loads it, and loads nothing when it fails.
  bool onlyTrusted = false;
};
struct Embed {  // 32-bit float samples in -1..1 at 16 kHz, mono
  qint64 id = 0;
  std::vector<float> samples;
};
struct Close {};

// ---- to the application ----
struct Ready {  // the extractor exists; the length of its embeddings
  qint32 dimension = 0;
};
struct Failed {  // the start failed; the text form of the error
  QString message;
};
struct Embedding {  // the answer to one Embed; no values when the extractor gave none
  qint64 id = 0;
  std::optional<std::vector<float>> values;
};

using ToWorker = std::variant<Start, Embed, Close>;
using FromWorker = std::variant<Ready, Failed, Embedding>;

// A whole frame (length prefix included).
QByteArray encodeFrame(const ToWorker& message);
QByteArray encodeFrame(const FromWorker& message);

// Payload without the length prefix; nullopt when the payload is malformed.
std::optional<ToWorker> decodeToWorker(const QByteArray& payload);
std::optional<FromWorker> decodeFromWorker(const QByteArray& payload);

}  // namespace speaker_embedding_protocol
