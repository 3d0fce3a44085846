// The plain rules of the live transcript widgets: what an edit writes, the delete question's body, when
// the list scrolls to its end, the level bars' heights and opacities, and the rows the list shows.

#include "features/recording/widgets/audio_waveform_bars.h"
#include "features/recording/widgets/live_transcript_feed.h"
#include "l10n/l10n.h"
#include "services/speech/speakers/speaker_labels.h"
#include "shared/dialogs/segment_actions.h"

#include "support/app_locale_guard.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QColor>
#include <QSignalSpy>

#include <algorithm>

namespace {

// The defaults describe a final segment that has no id yet. Tests that need a stored one pass an
// id, and tests that need a draft pass false for isFinal.
LiveTranscriptSegment liveSegment(QString text, std::optional<qint64> id = std::nullopt, bool isFinal = true) {
  LiveTranscriptSegment s;
  s.id = id;
  s.speakerName = QStringLiteral("Speaker A");
  s.text = std::move(text);
  s.isFinal = isFinal;
  return s;
}

// No value as the result means that there is nothing to write: the dialog was cancelled, the new
// text is blank, or it equals the original once both are trimmed. Trimming the original too
// matters for " Mitochondria ", where "Mitochondria" is no change.
TEST(SegmentEditResult, WritesOnlyAChangedNonBlankTrimmedText) {
  const struct {
    const char* name;
    QString original;
    std::optional<QString> value;
    std::optional<QString> expected;
  } cases[] = {
      {"cancelled", QStringLiteral("Mitochondria"), std::nullopt, std::nullopt},
      {"the same text with spaces around", QStringLiteral("Mitochondria"), QStringLiteral("  Mitochondria \n"),
       std::nullopt},
      {"the same as an original with spaces around", QStringLiteral(" Mitochondria "), QStringLiteral("Mitochondria"),
       std::nullopt},
      {"only spaces", QStringLiteral("Mitochondria"), QStringLiteral("  \n\t "), std::nullopt},
      {"empty", QStringLiteral("Mitochondria"), QString(), std::nullopt},
      {"changed", QStringLiteral("Mitochondria"), QStringLiteral("  Mitochondria make ATP.\n"),
       QStringLiteral("Mitochondria make ATP.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(segment_actions::editResult(c.original, c.value), c.expected);
  }
}

// The text is trimmed before its lines are counted, so the line break after "8" does not count as
// a line. With more than six lines the ellipsis follows the sixth directly, with no line break
// before it.
TEST(SegmentDeleteBody, TrimsCutsAtSixLinesOrSaysItCannotBeUndone) {
  // The sentence for a blank text is translated, so the language is fixed for the comparison.
  test_support::AppLocaleGuard english(QStringLiteral("en"));
  const struct {
    const char* name;
    QString text;
    QString expected;
  } cases[] = {
      {"blank", QStringLiteral(" \n  "), QStringLiteral("This cannot be undone.")},
      {"one line with spaces around", QStringLiteral("  The Krebs cycle. "), QStringLiteral("The Krebs cycle.")},
      {"six lines stay whole", QStringLiteral("1\n2\n3\n4\n5\n6"), QStringLiteral("1\n2\n3\n4\n5\n6")},
      {"eight lines: six and an ellipsis", QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n"),
       QStringLiteral("1\n2\n3\n4\n5\n6…")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(segment_actions::deleteBody(c.text), c.expected);
  }
}

// Two things ask for a scroll: a different number of segments, in either direction, or a different
// text in the last one. Other fields do not count, so a segment that merely gets its id leaves the
// list where the reader has it.
TEST(LiveTranscriptScroll, FollowsNewSegmentsAndNewLastText) {
  using List = QList<LiveTranscriptSegment>;
  const List none;
  const List one{liveSegment(QStringLiteral("Today: cells."))};
  const List oneGrown{liveSegment(QStringLiteral("Today: cells and their parts."))};
  // Same text as in "one", now with an id, as after saving.
  const List oneStored{liveSegment(QStringLiteral("Today: cells."), 7)};
  const List two{liveSegment(QStringLiteral("Today: cells."), 7), liveSegment(QStringLiteral("First"), std::nullopt, false)};
  const List emptyTexts{liveSegment(QString())};
  const struct {
    const char* name;
    List previous;
    List next;
    bool expected;
  } cases[] = {
      {"count changed: the first segment", none, one, true},
      {"count changed: appended", one, two, true},
      {"count changed: deleted", two, oneStored, true},
      {"last text changed", one, oneGrown, true},
      {"same last text, other fields changed", one, oneStored, false},
      {"both empty", none, none, false},
      {"same list of blank texts", emptyTexts, emptyTexts, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(live_transcript::shouldScrollToEnd(c.previous, c.next), c.expected);
  }
}

TEST(AudioWaveformBar, HeightsAndOpacitiesOfTheThreeStates) {
  // Collects the heights of all bars at one moment, so that a whole frame can be checked at once.
  const auto heightsAt = [](double level, bool active, double phase) {
    std::vector<double> heights;
    for (int i = 0; i < audio_waveform::kBarCount; ++i) heights.push_back(audio_waveform::waveBar(i, phase, level, active).height);
    return heights;
  };
  // In both states the bars must stand still, so the same values are expected at several phases.
  // The paused call passes level 1 to show that the level does not lift the bars while inactive.
  for (const double phase : {0.0, 0.25, 0.6}) {
    SCOPED_TRACE(phase);
    for (int i = 0; i < audio_waveform::kBarCount; ++i) {
      SCOPED_TRACE(i);
      const audio_waveform::WaveBar quiet = audio_waveform::waveBar(i, phase, 0, true);
      EXPECT_DOUBLE_EQ(quiet.height, 8);
      EXPECT_DOUBLE_EQ(quiet.opacity, 0.5);
      const audio_waveform::WaveBar paused = audio_waveform::waveBar(i, phase, 1, false);
      EXPECT_DOUBLE_EQ(paused.height, 12.8);
      EXPECT_DOUBLE_EQ(paused.opacity, 0.3);
    }
  }
  // Level 1: the wave reaches from the floor (8) to the full box (40) over one cycle.
  double lowest = 40;
  // The two start at the opposite ends of the range, so that a wave that never moves fails the
  // checks after the loop.
  double highest = 0;
  // Samples one cycle at phases 0 to 0.995. The steps may just miss the exact peak and floor,
  // hence the tolerance of 0.01 below; the 1e-9 merely allows for rounding.
  for (int step = 0; step < 200; ++step) {
    for (const double height : heightsAt(1, true, step / 200.0)) {
      EXPECT_GE(height, 8 - 1e-9);
      EXPECT_LE(height, 40 + 1e-9);
      lowest = std::min(lowest, height);
      highest = std::max(highest, height);
    }
  }
  EXPECT_NEAR(lowest, 8, 0.01);
  EXPECT_NEAR(highest, 40, 0.01);
  // At one phase the bars differ from each other (the wave runs along them).
  const std::vector<double> frame = heightsAt(1, true, 0.1);
  // at() throws if there are fewer than six bars, where operator[] would read past the end.
  EXPECT_NE(frame.front(), frame.at(5));
  // A level above 1 stays within the box.
  EXPECT_LE(audio_waveform::waveBar(0, 0.25, 3, true).height, 40);
}

// Builds rows straight from segments, without a feed. Actions need both an id and a final text, so
// the draft with an id and the final without one each lack one of the two.
TEST(LiveTranscriptRows, NameTheSpeakerColourTheBadgeAndOfferActionsOnlyForStoredFinals) {
  test_support::AppLocaleGuard english(QStringLiteral("en"));
  LiveTranscriptSegment b = liveSegment(QStringLiteral("Question from the back."), 12);
  b.speakerName = QStringLiteral("Speaker B");
  LiveTranscriptSegment unknown = liveSegment(QStringLiteral("(noise)"), 13);
  unknown.speakerName = QStringLiteral("Unknown");
  // 75 minutes and 3 seconds, 4503000 ms, must read "75:03": the minutes run on past 59 instead of
  // turning into hours.
  unknown.startMs = 75 * 60000 + 3000;
  const LiveTranscriptSegment draftWithId = liveSegment(QStringLiteral("And so"), 14, false);
  const LiveTranscriptSegment finalWithoutId = liveSegment(QStringLiteral("Stored soon."));

  const QVariantMap rowB = live_transcript::row(b, 0);
  EXPECT_EQ(rowB.value(QStringLiteral("speakerName")).toString(), QStringLiteral("Speaker B"));
  EXPECT_EQ(rowB.value(QStringLiteral("speakerKey")).toString(), QStringLiteral("B"));
  // The row holds a QColor while SpeakerLabels gives a packed colour value, so the comparison goes
  // through rgba().
  EXPECT_EQ(rowB.value(QStringLiteral("speakerColor")).value<QColor>().rgba(), SpeakerLabels::colorOf(b.speakerName));
  EXPECT_EQ(rowB.value(QStringLiteral("speakerSoft")).value<QColor>().rgba(), SpeakerLabels::softOf(b.speakerName));
  EXPECT_TRUE(rowB.value(QStringLiteral("hasActions")).toBool());
  EXPECT_EQ(rowB.value(QStringLiteral("segmentId")).toLongLong(), 12);

  const QVariantMap rowUnknown = live_transcript::row(unknown, 1);
  // The stored name "Unknown" is replaced by a translated label, and its key is empty, so the
  // badge has no letter to show and takes the grey.
  EXPECT_EQ(rowUnknown.value(QStringLiteral("speakerName")).toString(), QStringLiteral("Unknown speaker"));
  EXPECT_EQ(rowUnknown.value(QStringLiteral("speakerKey")).toString(), QString());
  EXPECT_EQ(rowUnknown.value(QStringLiteral("speakerColor")).value<QColor>().rgba(), SpeakerLabels::kGrey);
  EXPECT_EQ(rowUnknown.value(QStringLiteral("timestamp")).toString(), QStringLiteral("75:03"));

  const QVariantMap rowDraft = live_transcript::row(draftWithId, 2);
  EXPECT_FALSE(rowDraft.value(QStringLiteral("hasActions")).toBool());
  EXPECT_TRUE(rowDraft.value(QStringLiteral("isDraft")).toBool());
  const QVariantMap rowUnsaved = live_transcript::row(finalWithoutId, 3);
  EXPECT_FALSE(rowUnsaved.value(QStringLiteral("hasActions")).toBool());
  // A null value, not 0, tells that there is no id; toLongLong() alone would give 0 for both.
  EXPECT_TRUE(rowUnsaved.value(QStringLiteral("segmentId")).isNull());
}

// Passes successive states of one recording to the same feed and counts the model's signals. The
// counts add up from step to step, so a step put in between shifts the numbers after it.
TEST(LiveTranscriptFeed, AGrowingDraftChangesOneRowAndAsksToScroll) {
  LiveTranscriptFeed feed;
  AsyncListModel& rows = *feed.rows();
  // Checks the model's consistency at each signal. In Fatal mode a breach ends the process instead
  // of failing the one test. Tester and spies are declared after the feed and so are destroyed
  // before it.
  QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy scrolls(&feed, &LiveTranscriptFeed::scrollToEndRequested);
  QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
  QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
  QSignalSpy inserts(&rows, &QAbstractItemModel::rowsInserted);
  QSignalSpy removals(&rows, &QAbstractItemModel::rowsRemoved);

  QList<LiveTranscriptSegment> segments{liveSegment(QStringLiteral("Cells."), 1),
                                        liveSegment(QStringLiteral("Today"), std::nullopt, false)};
  feed.setSegments(segments);
  EXPECT_EQ(scrolls.size(), 1);
  // Into the empty list the rows arrive as one insertion.
  ASSERT_EQ(inserts.size(), 1);
  // The arguments of rowsInserted are the parent, the first and the last row, so 0 and 1 mean both
  // rows at once.
  EXPECT_EQ(inserts.first().at(1).toInt(), 0);
  EXPECT_EQ(inserts.first().at(2).toInt(), 1);

  // The draft grows: its row changes, the one above does not.
  segments.last().text = QStringLiteral("Today we look at");
  // The draft has no id, yet it must be recognised as the same row: one dataChanged from row 1 to
  // row 1, and no removal and insertion in its place.
  feed.setSegments(segments);
  EXPECT_EQ(scrolls.size(), 2);
  ASSERT_EQ(changes.size(), 1);
  EXPECT_EQ(changes.first().at(0).value<QModelIndex>().row(), 1);
  EXPECT_EQ(changes.first().at(1).value<QModelIndex>().row(), 1);

  // Only a flag of the first row changes: no scroll.
  segments.first().isCorrecting = true;
  // Neither the count nor the last text changes here, so the row is updated without a scroll.
  feed.setSegments(segments);
  EXPECT_EQ(scrolls.size(), 2);
  ASSERT_EQ(changes.size(), 2);
  EXPECT_EQ(changes.last().at(0).value<QModelIndex>().row(), 0);

  // The draft turns final in its place and a new draft follows; then the first segment is deleted.
  segments.last().isFinal = true;
  // Turning final must keep the old draft's row, so the one insertion expected is the new draft at
  // row 2.
  segments.append(liveSegment(QStringLiteral("mitochondria"), std::nullopt, false));
  feed.setSegments(segments);
  EXPECT_EQ(scrolls.size(), 3);
  ASSERT_EQ(inserts.size(), 2);
  EXPECT_EQ(inserts.last().at(1).toInt(), 2);
  segments.removeFirst();
  // The list shrinks from three to two, which also asks for a scroll. The deletion must arrive as
  // a single removal, with the remaining rows keeping their texts in order.
  feed.setSegments(segments);
  EXPECT_EQ(scrolls.size(), 4);
  EXPECT_EQ(removals.size(), 1);
  ASSERT_EQ(rows.rowCount(), 2);
  // Role numbers belong to the model, so the number is looked up from the role's name.
  const int textRole = rows.roleNames().key("text");
  EXPECT_EQ(rows.data(rows.index(0), textRole).toString(), QStringLiteral("Today we look at"));
  EXPECT_EQ(rows.data(rows.index(1), textRole).toString(), QStringLiteral("mitochondria"));
  // A reset at any step would make a view rebuild all its rows, so none may have occurred from the
  // first setSegments on.
  EXPECT_EQ(resets.size(), 0);
}

}  // namespace
