// The framing of the worker's messages: what one side writes, the other reads back unchanged, in
// whatever pieces the pipe delivers it; a broken stream is noticed instead of misread.

#include "live_stt/live_stt_protocol.h"

#include <gtest/gtest.h>

#include <QtEndian>

using live_stt_protocol::Close;
using live_stt_protocol::decodeFromWorker;
using live_stt_protocol::decodeToWorker;
using live_stt_protocol::encodeFrame;
using live_stt_protocol::Failed;
using live_stt_protocol::Feed;
using live_stt_protocol::Flush;
using live_stt_protocol::Flushed;
using live_stt_protocol::FrameReader;
using live_stt_protocol::FromWorker;
using live_stt_protocol::Init;
using live_stt_protocol::InitDetector;
using live_stt_protocol::kMaxPayloadBytes;
using live_stt_protocol::LanguageFailed;
using live_stt_protocol::Measure;
using live_stt_protocol::Measured;
using live_stt_protocol::ModelRefused;
using live_stt_protocol::Processed;
using live_stt_protocol::Ready;
using live_stt_protocol::SetLanguage;
using live_stt_protocol::ToWorker;

namespace {

// Takes the decoder as a parameter, so one loop serves both directions. pieceBytes must be
// positive, or the loop would never advance; mid() shortens the last piece by itself.
template <typename Message, typename Decode>
std::vector<Message> readBack(const QByteArray& stream, Decode decode, qsizetype pieceBytes) {
  FrameReader reader;
  std::vector<Message> out;
  for (qsizetype at = 0; at < stream.size(); at += pieceBytes) {
    reader.append(stream.mid(at, pieceBytes));
    // One piece can complete several frames or none, so the reader is drained until it has no
    // whole frame left before more bytes are added.
    while (auto payload = reader.next()) {
      auto message = decode(*payload);
      // A payload that fails to decode is reported and left out, so the callers' size checks fail
      // too. ASSERT cannot be used in a function that returns a value.
      EXPECT_TRUE(message.has_value());
      if (message) out.push_back(*message);
    }
  }
  return out;
}

// Messages are compared by their encoded bytes, so the message types need no comparison of their
// own. A field that encoding left out would go unnoticed, which is why single fields are also
// checked after decoding.
bool sameToWorker(const ToWorker& a, const ToWorker& b) { return encodeFrame(a) == encodeFrame(b); }
bool sameFromWorker(const FromWorker& a, const FromWorker& b) { return encodeFrame(a) == encodeFrame(b); }

TEST(LiveSttProtocol, EveryMessageSurvivesTheTripInAnyPieces) {
  // The path mixes a blank with characters outside ASCII, so a length counted in characters
  // instead of bytes would show.
  LiveSttPaths paths = LiveSttPaths::inFolder(LiveSttEngine::senseVoice, QStringLiteral("/models/語音 set"));
  QByteArray pcm;
  // The cast keeps the low byte: i = 37 gives 259, stored as 3. As 7 and 256 share no factor,
  // every byte value occurs, zero included.
  for (int i = 0; i < 3000; ++i) pcm.append(static_cast<char>(i * 7));
  // Empty audio and a null language are included because a field of length zero must still be
  // written and read back.
  const std::vector<ToWorker> toWorker = {Init{paths, QStringLiteral("zh")}, Feed{pcm, 960000},
                                          Feed{{}, 0}, SetLanguage{QString()}, Flush{7}, Close{},
                                          InitDetector{QStringLiteral("/models/vad 語音/silero_vad.onnx")},
                                          Measure{41, pcm}, Measure{42, {}}};
  const std::vector<FromWorker> fromWorker = {
      Ready{}, Failed{QStringLiteral("boom ✗")}, Processed{3000}, Flushed{7},
      LiveSttResult{QStringLiteral("你好世界"), 31000}, LanguageFailed{QStringLiteral("xx"), QStringLiteral("no model")},
      Measured{41, 1984}, ModelRefused{QStringLiteral("sherpa-onnx refused /models/語音 set/model.int8.onnx")}};

  QByteArray down;
  for (const auto& message : toWorker) down += encodeFrame(message);
  QByteArray up;
  for (const auto& message : fromWorker) up += encodeFrame(message);

  // Pieces of 1 byte split even the four-byte length, 5 bytes reach just past it, 4096 bytes can
  // hold several small frames, and the last size delivers everything at once.
  for (qsizetype piece : {qsizetype(1), qsizetype(5), qsizetype(4096), down.size()}) {
    const auto decodedDown = readBack<ToWorker>(down, decodeToWorker, piece);
    ASSERT_EQ(decodedDown.size(), toWorker.size());
    for (size_t i = 0; i < toWorker.size(); ++i) EXPECT_TRUE(sameToWorker(decodedDown[i], toWorker[i])) << i;
    const auto decodedUp = readBack<FromWorker>(up, decodeFromWorker, piece);
    ASSERT_EQ(decodedUp.size(), fromWorker.size());
    for (size_t i = 0; i < fromWorker.size(); ++i) EXPECT_TRUE(sameFromWorker(decodedUp[i], fromWorker[i])) << i;
  }
  // mid(4) drops the length in front of the frame; the decoders take the bare payload, as
  // FrameReader::next() returns it. The indexes used here and below depend on the order of the two
  // lists above.
  const auto init = std::get<Init>(*decodeToWorker(encodeFrame(toWorker[0]).mid(4)));
  EXPECT_EQ(init.paths, paths);
  EXPECT_EQ(init.language, QStringLiteral("zh"));
  EXPECT_EQ(std::get<LiveSttResult>(*decodeFromWorker(encodeFrame(fromWorker[4]).mid(4))).startMs, 31000);
  // A refusal of the files is its own message, not a Failed with the same text.
  const FromWorker refused = *decodeFromWorker(encodeFrame(fromWorker.back()).mid(4));
  ASSERT_TRUE(std::holds_alternative<ModelRefused>(refused));
  EXPECT_EQ(std::get<ModelRefused>(refused).message, QStringLiteral("sherpa-onnx refused /models/語音 set/model.int8.onnx"));
}

TEST(LiveSttProtocol, MalformedPayloadsAndOversizedFramesAreRefused) {
  // A valid payload is the starting point, so each refusal below comes from the one thing that was
  // changed.
  const QByteArray flush = encodeFrame(ToWorker{Flush{1}}).mid(4);
  EXPECT_FALSE(decodeToWorker(flush.left(flush.size() - 1)).has_value());  // cut short
  EXPECT_FALSE(decodeToWorker(flush + 'x').has_value());                   // trailing bytes
  EXPECT_FALSE(decodeToWorker(QByteArray(1, char(99))).has_value());      // unknown type
  EXPECT_FALSE(decodeFromWorker(flush).has_value());                      // wrong direction
  EXPECT_FALSE(decodeToWorker({}).has_value());
  QByteArray badEngine = encodeFrame(ToWorker{Init{}}).mid(4);
  // Byte 0 holds the message type and byte 1 the engine of an Init; 9 stands for no engine, and a
  // decoder that merely cast it would accept the message.
  badEngine[1] = 9;
  EXPECT_FALSE(decodeToWorker(badEngine).has_value());

  FrameReader reader;
  char head[4];
  // Announces one byte more than allowed and sends no payload at all: the reader has to refuse on
  // the length alone instead of waiting for the rest.
  qToLittleEndian<quint32>(kMaxPayloadBytes + 1, head);
  reader.append(QByteArray(head, 4));
  EXPECT_FALSE(reader.next().has_value());
  // next() is also empty while a frame is incomplete; broken() is what tells the two cases apart.
  EXPECT_TRUE(reader.broken());
  // This frame is valid in itself, but after a bad length the reader can no longer know where a
  // frame begins, so the state is final.
  reader.append(encodeFrame(ToWorker{Close{}}));
  EXPECT_FALSE(reader.next().has_value()) << "nothing is read after a broken frame";
}

}  // namespace
