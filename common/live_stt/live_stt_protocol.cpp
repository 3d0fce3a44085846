/*
 * Turns messages into frames and back, in both directions between application and worker. A sender
 * passes a message to encodeFrame; the receiver appends raw bytes to a FrameReader, takes payloads
 * from next() and hands each to the decoder for its direction. Two readers are at work:
 * FrameReader finds frame boundaries in the stream, while the alias Reader picks fields out of one
 * payload. Encoders and decoders share only the type bytes and the field order, so a change to one
 * side needs the same change on the other.
 */
#include "live_stt/live_stt_protocol.h"

#include "live_stt/frame_codec.h"

namespace live_stt_protocol {

namespace {

// These values travel as the first payload byte, so both programs must agree on them. The two
// directions use separate ranges, so a payload handed to the wrong decoder falls into its default
// case and is rejected.
enum Type : quint8 {
  kInit = 1,
  kFeed = 2,
  kSetLanguage = 3,
  kFlush = 4,
  kClose = 5,
  kInitDetector = 6,
  kMeasure = 7,
  kReady = 101,
  kFailed = 102,
  kProcessed = 103,
  kFlushed = 104,
  kResult = 105,
  kLanguageFailed = 106,
  kMeasured = 107,
  kModelRefused = 108,
};

using Writer = live_stt_frames::FrameWriter;
using Reader = live_stt_frames::FrameReader;
using live_stt_frames::finished;

}  // namespace

// The visitor needs one lambda per variant alternative, so a new message type does not compile
// until it is handled here. A payload has to stay within kMaxPayloadBytes, or the receiving
// FrameReader goes broken for good.
QByteArray encodeFrame(const ToWorker& message) {
  return std::visit(Overloaded{
                        [](const Init& m) {
                          Writer w(kInit);
                          // The engine travels as its enum index, 0 or 1, which is why the members
                          // must keep their order.
                          w.u8(static_cast<quint8>(m.paths.engine));
                          w.text(m.paths.tokens);
                          w.text(m.paths.vad);
                          w.text(m.paths.senseVoiceModel);
                          w.text(m.paths.whisperEncoder);
                          w.text(m.paths.whisperDecoder);
                          w.text(m.language);
                          w.u8(m.paths.onlyTrusted ? 1 : 0);
                          return w.frame();
                        },
                        [](const Feed& m) {
                          Writer w(kFeed);
                          w.i64(m.byteOffset);
                          // With 3,200 bytes of pcm the payload is 1 + 8 + 4 + 3,200 = 3,213
                          // bytes, and the frame 3,217 with its prefix.
                          w.bytes(m.pcm);
                          return w.frame();
                        },
                        [](const SetLanguage& m) {
                          Writer w(kSetLanguage);
                          w.text(m.language);
                          return w.frame();
                        },
                        [](const Flush& m) {
                          Writer w(kFlush);
                          w.i64(m.id);
                          return w.frame();
                        },
                        [](const Close&) { return Writer(kClose).frame(); },
                        [](const InitDetector& m) {
                          Writer w(kInitDetector);
                          w.text(m.vad);
                          w.u8(m.onlyTrusted ? 1 : 0);
                          return w.frame();
                        },
                        [](const Measure& m) {
                          Writer w(kMeasure);
                          w.i64(m.id);
                          w.bytes(m.pcm);
                          return w.frame();
                        },
                    },
                    message);
}

QByteArray encodeFrame(const FromWorker& message) {
  return std::visit(Overloaded{
                        [](const Ready&) { return Writer(kReady).frame(); },
                        [](const Failed& m) {
                          Writer w(kFailed);
                          w.text(m.message);
                          return w.frame();
                        },
                        [](const ModelRefused& m) {
                          Writer w(kModelRefused);
                          w.text(m.message);
                          return w.frame();
                        },
                        [](const Processed& m) {
                          Writer w(kProcessed);
                          w.i64(m.byteCount);
                          return w.frame();
                        },
                        [](const Flushed& m) {
                          Writer w(kFlushed);
                          w.i64(m.id);
                          return w.frame();
                        },
                        [](const LiveSttResult& m) {
                          Writer w(kResult);
                          w.i64(m.startMs);
                          w.text(m.text);
                          return w.frame();
                        },
                        [](const LanguageFailed& m) {
                          Writer w(kLanguageFailed);
                          w.text(m.language);
                          w.text(m.message);
                          return w.frame();
                        },
                        [](const Measured& m) {
                          Writer w(kMeasured);
                          w.i64(m.id);
                          w.i64(m.voicedMs);
                          return w.frame();
                        },
                    },
                    message);
}

// Fields are read in the order encodeFrame wrote them. The field reader returns zeros or empty
// values once it runs past the end, so the cases read straight through and leave the one check to
// finished(), which also rejects leftover bytes. An empty payload reads as type 0, which no
// message uses.
std::optional<ToWorker> decodeToWorker(const QByteArray& payload) {
  Reader r(payload);
  switch (r.u8()) {
    case kInit: {
      Init m;
      const quint8 engine = r.u8();
      // Rejects an unknown engine before the cast. The bound relies on whisperBase being the last
      // enumerator, so an engine added after it must raise the bound.
      if (engine > static_cast<quint8>(LiveSttEngine::whisperBase)) return std::nullopt;
      m.paths.engine = static_cast<LiveSttEngine>(engine);
      m.paths.tokens = r.text();
      m.paths.vad = r.text();
      m.paths.senseVoiceModel = r.text();
      m.paths.whisperEncoder = r.text();
      m.paths.whisperDecoder = r.text();
      m.language = r.text();
      m.paths.onlyTrusted = r.u8() != 0;
      return finished<ToWorker>(r, m);
    }
    case kFeed: {
      Feed m;
      m.byteOffset = r.i64();
      m.pcm = r.bytes();
      return finished<ToWorker>(r, m);
    }
    case kSetLanguage: {
      SetLanguage m;
      m.language = r.text();
      return finished<ToWorker>(r, m);
    }
    case kFlush: {
      Flush m;
      m.id = r.i64();
      return finished<ToWorker>(r, m);
    }
    case kClose:
      return finished<ToWorker>(r, Close{});
    case kInitDetector: {
      InitDetector m;
      m.vad = r.text();
      m.onlyTrusted = r.u8() != 0;
      return finished<ToWorker>(r, m);
    }
    case kMeasure: {
      Measure m;
      m.id = r.i64();
      m.pcm = r.bytes();
      return finished<ToWorker>(r, m);
    }
    default:
      return std::nullopt;
  }
}

std::optional<FromWorker> decodeFromWorker(const QByteArray& payload) {
  Reader r(payload);
  switch (r.u8()) {
    case kReady:
      return finished<FromWorker>(r, Ready{});
    case kFailed: {
      Failed m;
      m.message = r.text();
      return finished<FromWorker>(r, m);
    }
    case kModelRefused: {
      ModelRefused m;
      m.message = r.text();
      return finished<FromWorker>(r, m);
    }
    case kProcessed: {
      Processed m;
      m.byteCount = r.i64();
      return finished<FromWorker>(r, m);
    }
    case kFlushed: {
      Flushed m;
      m.id = r.i64();
      return finished<FromWorker>(r, m);
    }
    case kResult: {
      LiveSttResult m;
      m.startMs = r.i64();
      m.text = r.text();
      return finished<FromWorker>(r, m);
    }
    case kLanguageFailed: {
      LanguageFailed m;
      m.language = r.text();
      m.message = r.text();
      return finished<FromWorker>(r, m);
    }
    case kMeasured: {
      Measured m;
      m.id = r.i64();
      m.voicedMs = r.i64();
      return finished<FromWorker>(r, m);
    }
    default:
      return std::nullopt;
  }
}

void FrameReader::append(const QByteArray& bytes) {
  if (broken_) return;
  // Drop what earlier frames consumed before growing the buffer.
  if (offset_ > 0 && offset_ >= buffer_.size() / 2) {
    buffer_.remove(0, offset_);
    offset_ = 0;
  }
  buffer_.append(bytes);
}

// One append can complete several frames or none, so the caller repeats this until it returns
// nullopt.
std::optional<QByteArray> FrameReader::next() {
  if (broken_ || buffer_.size() - offset_ < 4) return std::nullopt;
  // The length does not count its own four bytes: a Flush announces 9 (type byte and 64-bit id)
  // and takes up 13 in the stream.
  const quint32 size = qFromLittleEndian<quint32>(buffer_.constData() + offset_);
  // Checked before waiting for the payload, since otherwise a corrupt length would keep the buffer
  // growing towards 4 GiB. A length of exactly kMaxPayloadBytes still passes.
  if (size > kMaxPayloadBytes) {
    // After a bad length there is no marker from which to find the next frame, so the state is
    // final and append() ignores later bytes.
    broken_ = true;
    buffer_.clear();
    offset_ = 0;
    return std::nullopt;
  }
  // offset_ stays on the prefix of the incomplete frame, so the next call reads the same length
  // again.
  if (buffer_.size() - offset_ - 4 < static_cast<qsizetype>(size)) return std::nullopt;
  QByteArray payload = buffer_.mid(offset_ + 4, size);
  offset_ += 4 + size;
  // With everything consumed the buffer can be emptied without moving bytes, which spares append()
  // the removal.
  if (offset_ == buffer_.size()) {
    buffer_.clear();
    offset_ = 0;
  }
  return payload;
}

}  // namespace live_stt_protocol
