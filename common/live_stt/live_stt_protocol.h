#pragma once

// The messages between the application and the "live-stt" worker process, and their framing on the
// worker's stdin and stdout. Each frame is a 32-bit little-endian payload length followed by the payload:
// one type byte and the message's fields (integers little-endian, strings and byte buffers as a 32-bit
// length and their bytes, strings in UTF-8). Messages arrive in the order they were sent.
//
// This file is compiled into both the application library and the worker, so it needs Qt Core only.

#include "live_stt/live_stt_paths.h"
#include "live_stt/live_stt_result.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace live_stt_protocol {

// sherpa-onnx 2.0.3 ends the process with _Exit(-1) (no handler of the worker runs) instead of returning
// no object when a model file is a valid ONNX file of another kind, or bytes it cannot read at all. How
// that end reaches the owner depends on the system: a POSIX parent sees the low 8 bits of the status,
// 255; Windows keeps the whole 32-bit code 0xFFFFFFFF, which QProcess reports as a normal exit with code
// -1. The worker itself never ends with either code, so a worker that ends with one of them before Ready
// was refused the files by the library, as if it had sent ModelRefused.
inline constexpr int kLibraryRefusalExitArgument = -1;  // what the library passes to _Exit
inline constexpr int kLibraryRefusalExitCodePosix = 255;
inline constexpr int kLibraryRefusalExitCodeWindows = -1;

// Whether `exitCode` (QProcess::exitCode() of a normal exit) is the library's refusal, on any system.
constexpr bool isLibraryRefusalExit(int exitCode) {
  return exitCode == kLibraryRefusalExitCodePosix || exitCode == kLibraryRefusalExitCodeWindows;
}

// A frame larger than this is treated as a broken stream (audio chunks are a few kilobytes).
inline constexpr quint32 kMaxPayloadBytes = 16u * 1024u * 1024u;

// ---- to the worker ----
struct Init {  // the first message: the model files and the recogniser language (empty = detect)
  LiveSttPaths paths;
  QString language;
};
struct Feed {  // 16-bit signed little-endian mono samples and the offset of their first byte
  QByteArray pcm;
  qint64 byteOffset = 0;
};
struct SetLanguage {
  QString language;
};
struct Flush {
  qint64 id = 0;
};
struct Close {};
// The first message of a worker started for the voice-activity detector alone (the voiced-time meter):
// the Silero model file. Such a worker builds no recogniser and answers only Measure and Close.
struct InitDetector {
  QString vad;
  bool onlyTrusted = false;  // as LiveSttPaths::onlyTrusted
};
struct Measure {  // 16-bit signed little-endian mono samples whose voiced time is asked for
  qint64 id = 0;
  QByteArray pcm;
};

// ---- to the application ----
struct Ready {};  // the worker started and waits for messages
struct Failed {   // a start or a message failed; the text form of the error
  QString message;
};
// The start failed because the recogniser library refused the model files (it built no recogniser or
// detector from them): a verdict on the files, unlike every other failure of a start (Failed, or the
// worker ending, crashing or falling silent before Ready), which says nothing of them.
struct ModelRefused {
  QString message;
};
struct Processed {  // one Feed is done, with or without success
  qint64 byteCount = 0;
};
struct Flushed {  // that flush is done, with or without success
  qint64 id = 0;
};
struct LanguageFailed {  // a switch of language failed: the worker has no working recogniser
  QString language;
  QString message;
};

struct Measured {  // the answer to one Measure: the milliseconds of it the detector heard as speech
  qint64 id = 0;
  qint64 voicedMs = 0;
};

using ToWorker = std::variant<Init, Feed, SetLanguage, Flush, Close, InitDetector, Measure>;
using FromWorker = std::variant<Ready, Failed, ModelRefused, Processed, Flushed, LiveSttResult, LanguageFailed, Measured>;

// A visitor made of one lambda per message type, for std::visit over ToWorker and FromWorker.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// A whole frame (length prefix included).
QByteArray encodeFrame(const ToWorker& message);
QByteArray encodeFrame(const FromWorker& message);

// Payload without the length prefix; nullopt when the payload is malformed.
std::optional<ToWorker> decodeToWorker(const QByteArray& payload);
std::optional<FromWorker> decodeFromWorker(const QByteArray& payload);

// Cuts a byte stream into frame payloads.
class FrameReader {
 public:
  void append(const QByteArray& bytes);
  // The next complete payload, or nullopt when none is complete yet or the stream is broken.
  std::optional<QByteArray> next();
  // True once a frame announced a length above kMaxPayloadBytes; no further frames come out.
  bool broken() const { return broken_; }

 private:
  QByteArray buffer_;
  qsizetype offset_ = 0;
  bool broken_ = false;
};

}  // namespace live_stt_protocol
