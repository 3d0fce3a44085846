// The lecture timeline's derived values: where a segment's playback ends, which segments carry a
// bookmark mark, and the rows (the summary card's row first, none at all without segments).

#include "features/lecture/widgets/lecture_timeline_rows.h"

#include "services/speech/speakers/speaker_labels.h"

#include "support/app_locale_guard.h"

#include <gtest/gtest.h>

#include <QColor>

namespace {

// Checks the values the timeline derives from plain segments and bookmarks: the end of playback,
// the bookmark mark and the finished rows. The first two are tested alone with tables of edge
// cases, mostly segments whose end is missing, equal to the start or before it. The last test then
// builds a whole lecture detail and reads the same values back out of the row maps, along with the
// order and number of rows.
TranscriptSegment segment(qint64 id, qint64 startMs, qint64 endMs, const QString& speaker = QStringLiteral("Unknown")) {
  return TranscriptSegment(id, 1, speaker, startMs, endMs, QStringLiteral("text %1").arg(id), QString(), 1.0);
}

Bookmark bookmark(qint64 timestampMs) { return Bookmark(timestampMs, 1, std::nullopt, QString(), timestampMs, QDateTime()); }

TEST(LectureTimeline, PlayEnd) {
  // A segment's own end counts only when it lies after its start. Otherwise the next segment's
  // start is used if it is later, and failing that the start plus 4000 ms: 12000 gives 16000 for
  // the last segment, and 7000 gives 11000 when the next one starts at 7000 or 6000.
  struct Case {
    const char* name;
    std::vector<TranscriptSegment> segments;
    std::size_t index;
    qint64 end;
  };
  const Case cases[] = {
      {"its own end", {segment(1, 1000, 3000), segment(2, 9000, 0)}, 0, 3000},
      {"no length: the next start", {segment(1, 5000, 5000), segment(2, 9000, 12000)}, 0, 9000},
      {"the last one without an end", {segment(1, 0, 1000), segment(2, 12000, 0)}, 1, 16000},
      {"the next one starts at the same time", {segment(1, 7000, 7000), segment(2, 7000, 8000)}, 0, 11000},
      {"the next one starts earlier", {segment(1, 7000, 0), segment(2, 6000, 8000)}, 0, 11000},
      {"an end before the start", {segment(1, 7000, 6000), segment(2, 9000, 10000)}, 0, 9000},
  };
  for (const Case& c : cases) EXPECT_EQ(lecture_timeline::playEnd(c.segments, c.index), c.end) << c.name;
}

TEST(LectureTimeline, BookmarkedIncludesBothEndsAndNeverAnInvertedSpan) {
  // A time marks the segment when start <= time <= end, and one such time in the list is enough.
  // For an inverted span from 5000 to 3000 no time meets both conditions, whereas a span from 5000
  // to 5000 still contains 5000.
  struct Case {
    const char* name;
    TranscriptSegment segment;
    QList<qint64> times;
    bool marked;
  };
  const Case cases[] = {
      {"at the end", segment(1, 1000, 4000), {4000}, true},
      {"at the start", segment(2, 4000, 8000), {4000}, true},
      {"inside, among others", segment(3, 1000, 4000), {100, 2500, 9000}, true},
      {"just after the end", segment(4, 1000, 4000), {4001}, false},
      {"no bookmarks", segment(5, 1000, 4000), {}, false},
      {"end before start, time at the start", segment(6, 5000, 3000), {5000}, false},
      {"end before start, time between", segment(7, 5000, 3000), {4000}, false},
      {"no length, at that instant", segment(8, 5000, 5000), {5000}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(lecture_timeline::bookmarked(c.segment, c.times), c.marked) << c.name;
}

TEST(LectureTimeline, RowsPutTheSummaryFirstAndShowNothingWithoutSegments) {
  test_support::AppLocaleGuard english{QStringLiteral("en")};
  LectureDetail detail;
  // A default summary is enough to make the optional hold a value, so the empty result below comes
  // from the missing segments.
  detail.summary = LectureSummaryResult();
  EXPECT_TRUE(lecture_timeline::rows(detail, {}).isEmpty()) << "a summary without segments has no card";

  detail.segments = {segment(11, 0, 4000, QStringLiteral("Speaker 1")), segment(12, 4000, 6000, QStringLiteral("Unknown"))};
  detail.bookmarks = {bookmark(4000)};
  // The second argument holds the ids of segments under correction, so only segment 12 may report
  // isCorrecting.
  const QList<QVariantMap> rows = lecture_timeline::rows(detail, {12});
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].value(QStringLiteral("kind")), QStringLiteral("summary"));
  EXPECT_TRUE(rows[0].value(QStringLiteral("segmentId")).isNull());
  // Compares the number of keys, not their names: the summary row must carry as many entries as a
  // segment row.
  for (const QVariantMap& row : rows) EXPECT_EQ(QSet<QString>(row.keyBegin(), row.keyEnd()).size(), lecture_timeline::roles().size());

  const QVariantMap& first = rows[1];
  EXPECT_EQ(first.value(QStringLiteral("rowKey")), QStringLiteral("segment_11"));
  EXPECT_EQ(first.value(QStringLiteral("speakerName")), SpeakerLabels::localized(QStringLiteral("Speaker 1")));
  EXPECT_EQ(first.value(QStringLiteral("speakerColor")).value<QColor>(),
            QColor::fromRgba(SpeakerLabels::colorOf(QStringLiteral("Speaker 1"))));
  EXPECT_EQ(first.value(QStringLiteral("timestamp")), QStringLiteral("00:00"));
  // The bookmark at 4000 is the end of segment 11 and the start of segment 12, and both ends
  // count.
  EXPECT_EQ(first.value(QStringLiteral("bookmarked")), true);
  EXPECT_EQ(first.value(QStringLiteral("isCorrecting")), false);
  const QVariantMap& second = rows[2];
  EXPECT_EQ(second.value(QStringLiteral("timestamp")), QStringLiteral("00:04"));
  EXPECT_EQ(second.value(QStringLiteral("playEndMs")).toLongLong(), 6000);
  EXPECT_EQ(second.value(QStringLiteral("bookmarked")), true) << "a bookmark where two segments meet marks both";
  EXPECT_EQ(second.value(QStringLiteral("isCorrecting")), true);

  // Segments do not need a summary: without one its row is left out and the two segment rows
  // remain.
  detail.summary.reset();
  EXPECT_EQ(lecture_timeline::rows(detail, {}).size(), 2);
}

}  // namespace
