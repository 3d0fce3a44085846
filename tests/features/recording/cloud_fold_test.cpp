// The cloud path's fold of engine events into the live transcript.

#include "features/recording/cloud_fold.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const QString kSpeaker = QStringLiteral("Unknown");

LiveTranscriptSegment line(qint64 startMs, const char* text, bool isFinal = true) {
  return {std::nullopt, kSpeaker, startMs, QString::fromUtf8(text), isFinal, false, false};
}

TranscriptEvent event(const char* text, bool isFinal) {
  TranscriptEvent e;
  e.text = QString::fromUtf8(text);
  e.isFinal = isFinal;
  return e;
}

struct FoldCase {
  const char* name;
  qint64 lastStartMs;
  qint64 elapsedMs;
  TranscriptEvent event;
  QList<LiveTranscriptSegment> before;
  QList<LiveTranscriptSegment> after;
  qint64 nextLastStartMs;
  QList<LiveTranscriptSegment> newFinals;
};
void PrintTo(const FoldCase& c, std::ostream* out) { *out << c.name; }

class CloudFold : public ::testing::TestWithParam<FoldCase> {};

TEST_P(CloudFold, Table) {
  const FoldCase& c = GetParam();
  const CloudFoldResult result = foldCloudTranscript(c.lastStartMs, c.elapsedMs, c.event, c.before, kSpeaker);
  EXPECT_EQ(result.segments, c.after);
  EXPECT_EQ(result.lastStartMs, c.nextLastStartMs);
  EXPECT_EQ(result.newFinals, c.newFinals);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CloudFold,
    ::testing::Values(
        // The first draft starts at the elapsed time when it arrived.
        FoldCase{"firstDraftAtElapsed", 0, 4000, event("hel", false), {line(0, "a")}, {line(0, "a"), line(4000, "hel", false)}, 4000, {}},
        // A later draft replaces it and keeps its start.
        FoldCase{"draftReplacesDraft", 4000, 6000, event(" hello wor ", false), {line(0, "a"), line(4000, "hel", false)},
                 {line(0, "a"), line(4000, "hello wor", false)}, 4000, {}},
        // A final after a draft takes the draft's start, is added and stored.
        FoldCase{"finalTakesDraftStart", 4000, 7000, event("hello world", true), {line(0, "a"), line(4000, "hello wor", false)},
                 {line(0, "a"), line(4000, "hello world")}, 0, {line(4000, "hello world")}},
        // Without a draft, a final is dated by the elapsed time.
        FoldCase{"finalWithoutDraftAtElapsed", 0, 9000, event("next", true), {line(0, "a")}, {line(0, "a"), line(9000, "next")}, 0,
                 {line(9000, "next")}},
        // Repeating the last final adds nothing, but the draft still goes and the start is reset.
        FoldCase{"repeatOfLastFinal", 5000, 9000, event("a", true), {line(0, "a"), line(5000, "a", false)}, {line(0, "a")}, 0, {}},
        // A final equal to an older (not the last) final is added.
        FoldCase{"repeatOfOlderFinal", 0, 9000, event("a", true), {line(0, "a"), line(3000, "b")},
                 {line(0, "a"), line(3000, "b"), line(9000, "a")}, 0, {line(9000, "a")}},
        // Blank text leaves everything as it is, the draft included.
        FoldCase{"blankLeavesAll", 4000, 9000, event("  ", true), {line(0, "a"), line(4000, "x", false)},
                 {line(0, "a"), line(4000, "x", false)}, 4000, {}},
        FoldCase{"firstFinalOfAll", 0, 0, event("start", true), {}, {line(0, "start")}, 0, {line(0, "start")}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
