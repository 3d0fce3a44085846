// The pure rules of the cloud live engine: the rolling window over the recording, the voice-activity
// gate, the queue of waiting windows and the stabiliser of overlapping answers.

#include "services/speech/cloud/cloud_whisper_speech_provider.h"
#include "services/speech/cloud/latest_window_queue.h"
#include "services/speech/cloud/live_transcript_stabilizer.h"
#include "services/speech/cloud/live_vad_gate.h"
#include "services/speech/cloud/pcm_rolling_window.h"

#include "support/audio_fixtures.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

constexpr qint64 kBytesPerSecond = 32'000;

// ---- rolling window ----

struct Span {
  qint64 startMs;
  qint64 endMs;
  bool operator==(const Span&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Span& s) { return out << s.startMs << "-" << s.endMs; }

struct RollingCase {
  const char* name;
  std::vector<qint64> chunkMs;             // chunks fed in order
  std::vector<std::vector<Span>> slices;   // the slices of each chunk
};
void PrintTo(const RollingCase& c, std::ostream* out) { *out << c.name; }

class PcmRollingWindowSlices : public ::testing::TestWithParam<RollingCase> {};

TEST_P(PcmRollingWindowSlices, GiveTheLastTenSecondsAfterEverySecond) {
  const RollingCase& c = GetParam();
  const QByteArray recording = test_support::pcmPattern(20 * kBytesPerSecond);
  PcmRollingWindow window;
  qint64 at = 0;
  for (size_t i = 0; i < c.chunkMs.size(); ++i) {
    const qint64 bytes = c.chunkMs[i] * 32;
    const QList<RollingPcmSlice> slices = window.add(recording.mid(at, bytes));
    at += bytes;
    std::vector<Span> spans;
    for (const RollingPcmSlice& slice : slices) {
      spans.push_back({slice.startMs, slice.endMs});
      // Each slice holds exactly the recording's bytes of its span.
      EXPECT_EQ(slice.bytes, recording.mid(slice.startMs * 32, (slice.endMs - slice.startMs) * 32));
    }
    EXPECT_EQ(spans, c.slices[i]) << "chunk " << i;
  }
}

std::vector<Span> everySecond(qint64 fromEnd, qint64 toEnd) {
  std::vector<Span> spans;
  for (qint64 end = fromEnd; end <= toEnd; end += 1000) spans.push_back({std::max<qint64>(0, end - 10'000), end});
  return spans;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PcmRollingWindowSlices,
    ::testing::Values(
        RollingCase{"twoAndAHalfThenHalf", {2500, 500}, {{{0, 1000}, {0, 2000}}, {{0, 3000}}}},
        RollingCase{"twelveSecondsInOneChunk", {12'000}, {everySecond(1000, 12'000)}},
        // Windows stay ten seconds long once the recording is longer.
        RollingCase{"secondByTheSecond", {10'000, 1000, 1000}, {everySecond(1000, 10'000), {{1000, 11'000}}, {{2000, 12'000}}}},
        RollingCase{"underASecondGivesNothing", {999, 0, 1}, {{}, {}, {{0, 1000}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PcmRollingWindow, TheRemainderIsTheAudioAfterTheLastWholeSecondOnce) {
  const QByteArray recording = test_support::pcmPattern(12'400 * 32);
  PcmRollingWindow window;
  EXPECT_FALSE(window.consumeRemainder().has_value());
  window.add(recording);
  const std::optional<RollingPcmSlice> rest = window.consumeRemainder();
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(rest->startMs, 12'000);
  EXPECT_EQ(rest->endMs, 12'400);
  EXPECT_EQ(rest->bytes, recording.mid(12'000 * 32));
  EXPECT_FALSE(window.consumeRemainder().has_value()) << "taken once";
  window.add(recording.left(3 * kBytesPerSecond));  // up to 15.4 s: three more slices, up to 15 s
  const std::optional<RollingPcmSlice> next = window.consumeRemainder();
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ((Span{next->startMs, next->endMs}), (Span{15'000, 15'400}));
}

// ---- voice-activity gate ----

struct GateCase {
  const char* name;
  std::vector<std::pair<int, int>> pushes;  // (chunk ms, voiced ms)
  std::vector<VadStep> steps;
};
void PrintTo(const GateCase& c, std::ostream* out) { *out << c.name; }

class LiveVadGateSteps : public ::testing::TestWithParam<GateCase> {};

TEST_P(LiveVadGateSteps, Answer) {
  const GateCase& c = GetParam();
  LiveVadGate gate;
  for (size_t i = 0; i < c.pushes.size(); ++i) {
    const VadStep step = gate.push(c.pushes[i].first, c.pushes[i].second);
    EXPECT_EQ(step.speaking, c.steps[i].speaking) << "push " << i;
    EXPECT_EQ(step.endOfUtterance, c.steps[i].endOfUtterance) << "push " << i;
  }
}

constexpr VadStep kQuiet{false, false};
constexpr VadStep kSpeaking{true, false};
constexpr VadStep kEnd{false, true};

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveVadGateSteps,
    ::testing::Values(
        GateCase{"fullyVoicedSpeaksAtOnce", {{1000, 1000}, {1000, 1000}}, {kSpeaking, kSpeaking}},
        // 400 ms of silence less the 200 ms hangover leave 200 ms; a silent second then ends it.
        GateCase{"partlyVoicedThenSilence", {{1000, 1000}, {1000, 600}, {1000, 0}}, {kSpeaking, kSpeaking, kEnd}},
        // 200 ms of voice is too little to begin, and the silence beside it throws it away, so another
        // 200 ms later still do not make 250.
        GateCase{"shortVoiceIsForgotten", {{1000, 200}, {1000, 200}}, {kQuiet, kQuiet}},
        // Voice in stretches without silence adds up to a start.
        GateCase{"shortVoicedStretchesAddUp", {{200, 200}, {100, 100}}, {kQuiet, kSpeaking}},
        GateCase{"silenceAloneEndsNothing", {{1000, 0}, {1000, 0}}, {kQuiet, kQuiet}},
        // The hangover spares the first 200 ms of silence: 600 ms of silence in 100 ms steps end the
        // utterance only after 700 ms.
        GateCase{"hangoverDelaysTheEnd",
                 {{1000, 1000}, {100, 0}, {100, 0}, {100, 0}, {100, 0}, {100, 0}, {100, 0}, {100, 0}},
                 {kSpeaking, kQuiet, kQuiet, kQuiet, kQuiet, kQuiet, kQuiet, kEnd}},
        // Voice beyond the stretch counts as the whole stretch, below zero as none; an empty stretch is
        // nothing at all.
        GateCase{"voiceOutOfRangeIsHeld", {{1000, 5000}, {0, 100}, {1000, -3}}, {kSpeaking, kQuiet, kEnd}},
        GateCase{"anEndStartsAfresh", {{1000, 1000}, {1000, 0}, {1000, 200}, {1000, 1000}}, {kSpeaking, kEnd, kQuiet, kSpeaking}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- waiting windows ----

SttAudioWindow window(const char* path, bool isFinal = false) { return {QString::fromLatin1(path), 0, 1000, isFinal}; }

TEST(LatestWindowQueue, TheNewestWindowWinsAndAFinalMarkSurvives) {
  LatestWindowQueue queue;
  EXPECT_FALSE(queue.take().has_value());
  EXPECT_EQ(queue.offer(window("A")), QStringList());
  EXPECT_EQ(queue.offer(window("B", true)), QStringList{QStringLiteral("A")});
  EXPECT_EQ(queue.offer(window("C")), QStringList{QStringLiteral("B")});
  const auto taken = queue.take();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->first, window("C"));
  EXPECT_TRUE(taken->second) << "B's final mark goes with C";
  EXPECT_FALSE(queue.take().has_value());
}

TEST(LatestWindowQueue, EndMarkersAndRepeatsDropNothing) {
  LatestWindowQueue queue;
  queue.offer(window("A"));
  EXPECT_EQ(queue.offer(SttAudioWindow::endMarker()), QStringList());
  EXPECT_EQ(queue.offer(window("A")), QStringList()) << "the same file is not dropped";
  auto taken = queue.take();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->first, window("A"));
  EXPECT_TRUE(taken->second);

  // Only a final mark waits: it comes without a window.
  queue.offer(SttAudioWindow::endMarker());
  taken = queue.take();
  ASSERT_TRUE(taken.has_value());
  EXPECT_FALSE(taken->first.has_value());
  EXPECT_TRUE(taken->second);

  // A window's own final mark counts.
  queue.offer(window("D", true));
  EXPECT_TRUE(queue.take()->second);
}

// ---- stabiliser ----

QList<HttpWhisperSegment> segmentsEnding(std::initializer_list<std::pair<const char*, qint64>> ends) {
  QList<HttpWhisperSegment> segments;
  qint64 start = 0;
  for (const auto& [text, end] : ends) {
    segments.append({QString::fromUtf8(text), start, end});
    start = end;
  }
  return segments;
}

TEST(LiveTranscriptStabilizer, OverlappingWindowsCommitEachSegmentOnceAndKeepTheTail) {
  LiveTranscriptStabilizer stabilizer;
  LiveStabilizeResult r =
      stabilizer.apply(false, {}, segmentsEnding({{"one", 3000}, {"two", 7500}, {"three", 9000}}), 10'000, 0);
  EXPECT_EQ(r, (LiveStabilizeResult{QStringLiteral("one two"), QStringLiteral("three"), 7500}));
  // The next window overlaps: its first two segments end at 3,000 and 7,500 absolute, not beyond.
  r = stabilizer.apply(false, {}, segmentsEnding({{"uno", 2000}, {"dos", 6500}, {"three more", 9800}}), 10'000, 1000);
  EXPECT_EQ(r, (LiveStabilizeResult{QString(), QStringLiteral("three more"), 7500}));
  // A final window commits what lies beyond, and the tail is gone.
  r = stabilizer.apply(true, {}, segmentsEnding({{"dos", 6500}, {"three more", 9800}}), 10'000, 1000);
  EXPECT_EQ(r, (LiveStabilizeResult{QStringLiteral("three more"), QString(), 11'000}));
  EXPECT_EQ(stabilizer.committedText(), QStringLiteral("one two three more"));
}

TEST(LiveTranscriptStabilizer, AnswersWithoutSegments) {
  LiveTranscriptStabilizer stabilizer;
  EXPECT_EQ(stabilizer.apply(false, QStringLiteral(" hello "), {}, 1000, 0),
            (LiveStabilizeResult{QString(), QStringLiteral("hello"), 0}));
  // The final commits the partial it had (not the final answer's text) and moves the mark.
  EXPECT_EQ(stabilizer.apply(true, QStringLiteral("hello there"), {}, 2000, 0),
            (LiveStabilizeResult{QStringLiteral("hello"), QString(), 2000}));
  // The next final has no partial: its own text, less what is already committed.
  EXPECT_EQ(stabilizer.apply(true, QStringLiteral("hello world"), {}, 3000, 0).committed, QStringLiteral("world"));
  EXPECT_EQ(stabilizer.committedText(), QStringLiteral("hello world"));
  // A short window has no tail: its segments are committed.
  EXPECT_EQ(stabilizer.apply(false, {}, segmentsEnding({{"again", 1500}}), 2000, 4000).committed,
            QStringLiteral("again"));
}

TEST(LiveTranscriptStabilizer, CommittingThePartialAddsOnlyWhatIsNew) {
  LiveTranscriptStabilizer stabilizer;
  stabilizer.apply(false, {}, segmentsEnding({{"the quick", 1000}, {"brown fox", 9000}}), 10'000, 0);
  EXPECT_EQ(stabilizer.commitPartial(), QStringLiteral("brown fox"));
  EXPECT_EQ(stabilizer.commitPartial(), QString()) << "nothing is left";
  stabilizer.apply(false, QStringLiteral("brown fox jumps"), {}, 1000, 20'000);
  EXPECT_EQ(stabilizer.commitPartial(), QStringLiteral("jumps"));
  EXPECT_EQ(stabilizer.committedText(), QStringLiteral("the quick brown fox jumps"));
}

struct NovelCase {
  const char* name;
  const char* committed;
  const char* text;
  const char* novel;
};
void PrintTo(const NovelCase& c, std::ostream* out) { *out << c.name; }

class LiveTranscriptStabilizerNovel : public ::testing::TestWithParam<NovelCase> {};

TEST_P(LiveTranscriptStabilizerNovel, GivesThePartNotAlreadyCommitted) {
  const NovelCase& c = GetParam();
  LiveTranscriptStabilizer stabilizer;
  // Commit the text through a final answer without segments.
  if (*c.committed != '\0') stabilizer.apply(true, QString::fromUtf8(c.committed), {}, 1000, 0);
  ASSERT_EQ(stabilizer.committedText(), QString::fromUtf8(c.committed));
  EXPECT_EQ(stabilizer.novel(QString::fromUtf8(c.text)), QString::fromUtf8(c.novel));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveTranscriptStabilizerNovel,
    ::testing::Values(NovelCase{"overlapAtTheEnd", "the quick brown fox", "brown fox jumps", "jumps"},
                      NovelCase{"alreadyAtTheEnd", "the quick brown fox", "fox", ""},
                      NovelCase{"sameText", "the quick brown fox", "the quick brown fox", ""},
                      NovelCase{"continuesTheWhole", "the quick", "the quick brown", "brown"},
                      // "fox" overlaps by three characters only: not trusted.
                      NovelCase{"shortOverlapIsNotUsed", "the quick brown fox", "foxes run", "foxes run"},
                      NovelCase{"containedEarlier", "the quick brown fox", "quick", ""},
                      NovelCase{"nothingCommitted", "", "hello", "hello"},
                      NovelCase{"emptyText", "hello", "", ""},
                      NovelCase{"chineseOverlap", "我們今天講微積分", "講微積分的定義", "的定義"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LiveTranscriptStabilizer, JoinsEnglishWithASpaceAndChineseWithout) {
  LiveTranscriptStabilizer english;
  english.apply(true, QStringLiteral("hello"), {}, 1000, 0);
  english.apply(true, QStringLiteral("world"), {}, 1000, 1000);
  EXPECT_EQ(english.committedText(), QStringLiteral("hello world"));
  LiveTranscriptStabilizer chinese;
  chinese.apply(true, QStringLiteral("你好"), {}, 1000, 0);
  chinese.apply(true, QStringLiteral("世界"), {}, 1000, 1000);
  EXPECT_EQ(chinese.committedText(), QStringLiteral("你好世界"));
  LiveTranscriptStabilizer mixed;  // only ASCII letters and digits on both sides get a space
  mixed.apply(true, QStringLiteral("end."), {}, 1000, 0);
  mixed.apply(true, QStringLiteral("Next"), {}, 1000, 1000);
  EXPECT_EQ(mixed.committedText(), QStringLiteral("end.Next"));
}

// ---- the language sent ----

struct LanguageCase {
  const char* speechCode;
  const char* sent;
};

class CloudLiveLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(CloudLiveLanguage, IsTheRecogniserLanguageWithChineseAsZh) {
  EXPECT_EQ(CloudWhisperSpeechProvider::liveLanguage(QString::fromLatin1(GetParam().speechCode)),
            QString::fromLatin1(GetParam().sent));
}

INSTANTIATE_TEST_SUITE_P(Cases, CloudLiveLanguage,
                         ::testing::Values(LanguageCase{"zh-TW", "zh"}, LanguageCase{"zh-CN", "zh"},
                                           LanguageCase{"auto", "zh"}, LanguageCase{"pt-BR", "pt"},
                                           LanguageCase{"en-US", "en"}, LanguageCase{"ja-JP", "ja"}));

}  // namespace
