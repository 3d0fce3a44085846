// Cutting a chunk's text into timed pieces, and the subject line and pieces of a whole-recording
// transcription.

#include "services/speech/cloud/spread_chunk_text.h"
#include "services/speech/cloud/file_stt_service.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

using Segments = QList<HttpWhisperSegment>;

// Each row gives a chunk's text, its length, a piece limit and a start, and expects the timed
// pieces. Text is cut after runs of sentence marks and at line breaks, the cuts are trimmed, and
// neighbours are joined again while they fit the limit. Each piece then gets a share of the
// duration by its character count.
TEST(SpreadChunkText, JoinsSentencesUpToTheLimitAndTimesThemByShare) {
  // 51 characters with the mark; the 41 of `forty` would make 92, past the limit of 80. At 9200 ms
  // for 92 characters each counts 100 ms, so the first piece lasts 5100 ms.
  const QString fifty = QString(50, QLatin1Char('a')) + QStringLiteral("。");
  const QString forty = QString(40, QLatin1Char('b')) + QStringLiteral("。");
  const struct {
    const char* name;
    QString text;
    qint64 durationMs;
    // Counts the marks too and is inclusive. A single sentence longer than this stays whole:
    // "one?!" has 5 characters under a limit of 3.
    int maxChars;
    qint64 startMs;
    // Lengths are rounded piece by piece and added up, and the last piece takes what remains. For
    // 1000 ms over three equal pieces from 10: 333 each gives 343 and 676, and the end is 1010,
    // not 1009.
    Segments expected;
  } cases[] = {
      {"short sentences join", QStringLiteral("甲。 乙。"), 1000, 80, 0, {{QStringLiteral("甲。乙。"), 0, 1000}}},
      {"a sentence passing the limit starts a piece",
       fifty + forty,
       9200,
       80,
       60000,
       {{fifty, 60000, 65100}, {forty, 65100, 69200}}},
      {"exactly at the limit joins", QStringLiteral("AB。CD。"), 600, 6, 0, {{QStringLiteral("AB。CD。"), 0, 600}}},
      {"one past the limit splits",
       QStringLiteral("AB。CD。"),
       600,
       5,
       0,
       {{QStringLiteral("AB。"), 0, 300}, {QStringLiteral("CD。"), 300, 600}}},
      {"no marks: one piece over the chunk",
       QStringLiteral("  just talking on  "),
       60000,
       80,
       120000,
       {{QStringLiteral("just talking on"), 120000, 180000}}},
      {"line breaks and repeated marks cut",
       QStringLiteral("one?!\ntwo\nthree"),
       3000,
       3,
       0,
       {{QStringLiteral("one?!"), 0, 1154},
        {QStringLiteral("two"), 1154, 1846},
        {QStringLiteral("three"), 1846, 3000}}},
      {"the last piece ends at start plus duration",
       QStringLiteral("a。b。c。"),
       1000,
       2,
       10,
       {{QStringLiteral("a。"), 10, 343}, {QStringLiteral("b。"), 343, 676}, {QStringLiteral("c。"), 676, 1010}}},
      {"no duration: every time is the start",
       QStringLiteral("x! y!"),
       0,
       2,
       0,
       {{QStringLiteral("x!"), 0, 0}, {QStringLiteral("y!"), 0, 0}}},
      {"only marks: the whole text", QStringLiteral("。！？"), 100, 80, 0, {{QStringLiteral("。！？"), 0, 100}}},
      {"blank gives nothing", QStringLiteral(" \n\t "), 1000, 80, 0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(spreadChunkText(c.text, c.durationMs, c.maxChars, c.startMs), c.expected) << c.name;
}

// Both parts are trimmed before they are compared, so a title equal to the course appears once and
// a blank part counts as absent.
TEST(FileSttSubject, CourseAndTitleMakeTheSubjectLine) {
  const struct {
    std::optional<QString> course;
    QString title;
    // With neither part the answer is nullopt, not an empty string.
    std::optional<QString> subject;
  } cases[] = {
      {QStringLiteral("Physics"), QStringLiteral("Week 3"), QStringLiteral("Physics（Week 3）")},
      {QStringLiteral(" Physics "), QStringLiteral(" Week 3 "), QStringLiteral("Physics（Week 3）")},
      {QStringLiteral("Physics"), QStringLiteral("Physics"), QStringLiteral("Physics")},
      {QStringLiteral("Physics"), QStringLiteral("  "), QStringLiteral("Physics")},
      {std::nullopt, QStringLiteral("Week 3"), QStringLiteral("Week 3")},
      {QStringLiteral(" "), QStringLiteral("Week 3"), QStringLiteral("Week 3")},
      {std::nullopt, QString(), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileSttService::_subjectHint(c.course, c.title), c.subject) << c.title.toStdString();
  }
}

TEST(FileSttSubject, PiecesFollowTheSegmentsAndAResultWithoutSegmentsHasNone) {
  HttpWhisperResult result{QStringLiteral("a\nb"), {{QStringLiteral("a"), 0, 10}, {QStringLiteral("b"), 10, 30}}};
  EXPECT_EQ(FileSttService::_toPieces(result),
            (QList<TranscriptPiece>{{QStringLiteral("a"), 0, 10}, {QStringLiteral("b"), 10, 30}}));
  // Text without segments carries no times, so no piece is made up for it.
  EXPECT_TRUE(FileSttService::_toPieces(HttpWhisperResult{QStringLiteral("text only"), {}}).isEmpty());
}

}  // namespace
