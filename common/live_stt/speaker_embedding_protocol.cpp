/*
 * Turns the messages of both directions into frames and back. An encoder visits the variant,
 * writes the type byte of the message it holds and then its fields; the decoder of that direction
 * switches on this byte and reads the fields in the same order, so a change to one side needs the
 * same change to the other. The encoders return whole frames, while the decoders expect the
 * payload with its length prefix already taken off.
 */
#include "live_stt/speaker_embedding_protocol.h"

#include "live_stt/frame_codec.h"

namespace speaker_embedding_protocol {

namespace {

enum Type : quint8 {
  kStart = 21,
  kEmbed = 22,
  kClose = 23,
  kReady = 121,
  kFailed = 122,
  kEmbedding = 123,
};

using Writer = live_stt_frames::FrameWriter;
using Reader = live_stt_frames::FrameReader;
using live_stt_frames::finished;

// Joins the lambdas into one object with an overloaded call operator. A message type added to a
// variant without a lambda here fails to compile.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

QByteArray encodeFrame(const ToWorker& message) {
  return std::visit(Overloaded{
                        [](const Start& m) {
                          Writer w(kStart);
                          w.text(m.model);
                          w.u8(m.onlyTrusted ? 1 : 0);
                          return w.frame();
                        },
                        [](const Embed& m) {
                          Writer w(kEmbed);
                          w.i64(m.id);
                          w.floats(m.samples);
                          return w.frame();
                        },
                        [](const Close&) { return Writer(kClose).frame(); },
                    },
                    message);
}

QByteArray encodeFrame(const FromWorker& message) {
  return std::visit(Overloaded{
                        [](const Ready& m) {
                          Writer w(kReady);
                          // The sign survives the unsigned field: -1 travels as 4294967295 and the
                          // decoder's cast gives -1 again.
                          w.u32(static_cast<quint32>(m.dimension));
                          return w.frame();
                        },
                        [](const Failed& m) {
                          Writer w(kFailed);
                          w.text(m.message);
                          return w.frame();
                        },
                        [](const Embedding& m) {
                          Writer w(kEmbedding);
                          w.i64(m.id);
                          // The flag keeps "no embedding" apart from an empty list of values.
                          w.u8(m.values ? 1 : 0);
                          if (m.values) w.floats(*m.values);
                          return w.frame();
                        },
                    },
                    message);
}

std::optional<ToWorker> decodeToWorker(const QByteArray& payload) {
  Reader r(payload);
  switch (r.u8()) {
    case kStart: {
      Start m;
      m.model = r.text();
      // Any nonzero byte reads as true, so 2 is accepted and would be encoded again as 1.
      m.onlyTrusted = r.u8() != 0;
      return finished<ToWorker>(r, m);
    }
    case kEmbed: {
      Embed m;
      m.id = r.i64();
      m.samples = r.floats();
      return finished<ToWorker>(r, std::move(m));
    }
    case kClose:
      return finished<ToWorker>(r, Close{});
    default:
      return std::nullopt;
  }
}

std::optional<FromWorker> decodeFromWorker(const QByteArray& payload) {
  Reader r(payload);
  switch (r.u8()) {
    case kReady: {
      Ready m;
      m.dimension = static_cast<qint32>(r.u32());
      return finished<FromWorker>(r, m);
    }
    case kFailed: {
      Failed m;
      m.message = r.text();
      return finished<FromWorker>(r, m);
    }
    case kEmbedding: {
      Embedding m;
      m.id = r.i64();
      const quint8 present = r.u8();
      // Stricter than the flag of Start: 2 refuses the payload instead of passing for an answer
      // without values.
      if (present > 1) return std::nullopt;
      if (present == 1) m.values = r.floats();
      return finished<FromWorker>(r, std::move(m));
    }
    default:
      return std::nullopt;
  }
}

}  // namespace speaker_embedding_protocol
