// The speaker-embedding worker's messages: every message survives its frame, malformed payloads are
// refused, and no frame of this mode reads as a recogniser message or the other way round.

#include "live_stt/live_stt_protocol.h"
#include "live_stt/speaker_embedding_protocol.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <limits>

namespace sep = speaker_embedding_protocol;

namespace {

// Sends messages of the speaker-embedding protocol through encode and decode, and feeds the
// decoders payloads they must refuse. A frame is a little-endian 32-bit payload length followed by
// the payload; payloadOf checks that length and strips its 4 bytes, because the decoders take the
// bare payload. The round-trip tests compare the decoded message with the one encoded, and the
// malformed cases are built by damaging valid payloads or borrowing those of the recogniser's
// protocol. The last test turns that around and offers this protocol's payloads to the
// recogniser's decoders.
QByteArray payloadOf(const QByteArray& frame) {
  EXPECT_EQ(qFromLittleEndian<quint32>(frame.constData()), static_cast<quint32>(frame.size() - 4));
  return frame.mid(4);
}

TEST(SpeakerEmbeddingProtocol, MessagesToTheWorkerRoundTrip) {
  // The values sit at the edges of the encoding: a path outside ASCII, a negative id, no samples
  // at all, and the smallest denormal float, which would turn into zero if samples were rounded or
  // rescaled on the way.
  const std::vector<sep::ToWorker> messages = {
      sep::Start{QStringLiteral("/models/speaker_models/модель.onnx")},
      sep::Embed{7, {0.0f, -1.0f, 1.0f, 0.25f, std::numeric_limits<float>::denorm_min()}},
      sep::Embed{-1, {}},
      sep::Close{},
  };
  for (const sep::ToWorker& message : messages) {
    const std::optional<sep::ToWorker> decoded = sep::decodeToWorker(payloadOf(sep::encodeFrame(message)));
    ASSERT_TRUE(decoded.has_value());
    // Has to stop the test on a mismatch: the std::get calls below throw when the decoded variant
    // holds another alternative.
    ASSERT_EQ(decoded->index(), message.index());
    if (const auto* start = std::get_if<sep::Start>(&message)) {
      EXPECT_EQ(std::get<sep::Start>(*decoded).model, start->model);
    }
    if (const auto* embed = std::get_if<sep::Embed>(&message)) {
      EXPECT_EQ(std::get<sep::Embed>(*decoded).id, embed->id);
      // Exact float comparison is right here, since samples must arrive unchanged.
      EXPECT_EQ(std::get<sep::Embed>(*decoded).samples, embed->samples);
    }
  }
}

TEST(SpeakerEmbeddingProtocol, MessagesFromTheWorkerRoundTrip) {
  const std::vector<sep::FromWorker> messages = {
      sep::Ready{192},
      sep::Failed{QStringLiteral("cannot create the extractor")},
      sep::Embedding{3, std::vector<float>{0.5f, -0.125f, 3.0e-8f}},
      sep::Embedding{4, std::vector<float>{}},
      sep::Embedding{5, std::nullopt},
  };
  for (const sep::FromWorker& message : messages) {
    const std::optional<sep::FromWorker> decoded = sep::decodeFromWorker(payloadOf(sep::encodeFrame(message)));
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->index(), message.index());
    if (const auto* ready = std::get_if<sep::Ready>(&message)) {
      EXPECT_EQ(std::get<sep::Ready>(*decoded).dimension, ready->dimension);
    }
    if (const auto* failed = std::get_if<sep::Failed>(&message)) {
      EXPECT_EQ(std::get<sep::Failed>(*decoded).message, failed->message);
    }
    if (const auto* embedding = std::get_if<sep::Embedding>(&message)) {
      EXPECT_EQ(std::get<sep::Embedding>(*decoded).id, embedding->id);
      EXPECT_EQ(std::get<sep::Embedding>(*decoded).values, embedding->values);  // none stays none, empty stays empty
    }
  }
}

struct MalformedCase {
  const char* name;
  QByteArray payload;
  // Selects the decoder: true for decodeToWorker, false for decodeFromWorker.
  bool toWorker;
};

class SpeakerEmbeddingProtocolMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(SpeakerEmbeddingProtocolMalformed, IsRefused) {
  const MalformedCase& c = GetParam();
  if (c.toWorker) {
    EXPECT_FALSE(sep::decodeToWorker(c.payload).has_value());
  } else {
    EXPECT_FALSE(sep::decodeFromWorker(c.payload).has_value());
  }
}

// Builds an Embed payload whose stated sample count disagrees with the samples that follow. With
// count 3 and 2 floats, the payload claims 12 bytes of samples but carries 8; with count 1, 4
// bytes are left over.
QByteArray embedWithCount(quint32 count, int floats) {
  QByteArray payload = payloadOf(sep::encodeFrame(sep::ToWorker{sep::Embed{1, std::vector<float>(floats, 0.5f)}}));
  // The count follows the type byte and the 8-byte id, hence offset 9. It must move along with any
  // change to that layout, or the cases damage another field.
  qToLittleEndian<quint32>(count, payload.data() + 9);
  return payload;
}

// The count 0xFFFFFFFF stands for 17179869180 bytes of samples, more than 32 bits can hold, so the
// size check must neither wrap nor allocate first. The presence flag of an Embedding also sits at
// offset 9, after type and id. Case names become part of the test names, so they must be unique
// and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Payloads, SpeakerEmbeddingProtocolMalformed,
    ::testing::Values(
        MalformedCase{"empty", QByteArray(), true},
        MalformedCase{"unknownType", QByteArray(1, '\x7f'), false},
        MalformedCase{"sampleCountAboveTheBytes", embedWithCount(3, 2), true},
        MalformedCase{"sampleCountBelowTheBytes", embedWithCount(1, 2), true},
        MalformedCase{"hugeSampleCount", embedWithCount(0xFFFFFFFFu, 2), true},
        MalformedCase{"presenceFlagNotABoolean",
                      payloadOf(sep::encodeFrame(sep::FromWorker{sep::Embedding{1, std::nullopt}})).replace(9, 1, "\x02"),
                      false},
        MalformedCase{"trailingByte", payloadOf(sep::encodeFrame(sep::ToWorker{sep::Close{}})) + 'x', true},
        MalformedCase{"recogniserFlush",
                      payloadOf(live_stt_protocol::encodeFrame(live_stt_protocol::ToWorker{live_stt_protocol::Flush{1}})),
                      true},
        MalformedCase{"recogniserReady",
                      payloadOf(live_stt_protocol::encodeFrame(live_stt_protocol::FromWorker{live_stt_protocol::Ready{}})),
                      false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpeakerEmbeddingProtocol, RecogniserDoesNotReadItsFrames) {
  EXPECT_FALSE(live_stt_protocol::decodeToWorker(payloadOf(sep::encodeFrame(sep::ToWorker{sep::Close{}}))).has_value());
  EXPECT_FALSE(live_stt_protocol::decodeFromWorker(payloadOf(sep::encodeFrame(sep::FromWorker{sep::Ready{1}}))).has_value());
}

}  // namespace
