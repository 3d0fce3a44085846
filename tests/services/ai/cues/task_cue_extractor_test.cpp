/*
 * Follows task cues from lecture segments to a block of prompt text. cuesIn labels a single text,
 * extract runs over a whole lecture and turns segments with a cue into hits of index, cues and
 * context, and promptBlock lays such hits out as lines. The order of the labels and the exact
 * spacing are part of what is compared.
 */
#include "services/ai/ai_prompts.h"
#include "services/ai/cues/task_cue_extractor.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

// Stands outside the unnamed namespace because gtest finds printers by argument-dependent lookup,
// which searches the namespace of TaskCueHit.
void PrintTo(const TaskCueHit& hit, std::ostream* os) {
  *os << "{" << hit.index << ", ";
  PrintTo(hit.cues, os);
  *os << ", ";
  PrintTo(hit.context, os);
  *os << "}";
}

namespace {

TEST(TaskCueExtractor, LabelsOncePerSegmentInLexiconOrder) {
  // "asap" stands in the en and de lists; the en labels keep lexicon order whatever the text's order.
  EXPECT_EQ(TaskCueExtractor::cuesIn(QStringLiteral("ASAP: submit the reports by Friday")),
            (QStringList{"report", "submit", "by friday", "asap"}));
  // 作業系統 contains the cue 作業 and still gives no label, whereas 回家作業 is labelled with both the
  // longer cue and the shorter one inside it.
  EXPECT_EQ(TaskCueExtractor::cuesIn(QStringLiteral("作業系統的設計")), QStringList());
  EXPECT_EQ(TaskCueExtractor::cuesIn(QStringLiteral("回家作業")), (QStringList{"回家作業", "作業"}));
  EXPECT_EQ(TaskCueExtractor::cuesIn(QStringLiteral("the weather is nice")), QStringList());
}

TEST(TaskCueExtractor, ContextBorrowsTheNextSegmentWhenShort) {
  const QStringList lecture = {
      QStringLiteral("  Homework: page 12  "),               // 17 compact characters: borrows
      QStringLiteral(" and page 13 "),
      QStringLiteral("Submit a report of about five pages"),  // 30: stands alone
      QStringLiteral("x"),
      QStringLiteral("交作業"),                                // last segment: nothing to borrow
  };
  const QList<TaskCueHit> hits = TaskCueExtractor::extract(lecture);
  ASSERT_EQ(hits.size(), 3);
  // Segment 1 has no cue, so it lends its text without becoming a hit. A hit keeps its segment's
  // index, which is why the third one carries 4.
  EXPECT_EQ(hits[0], (TaskCueHit{0, {"homework"}, QStringLiteral("Homework: page 12 and page 13")}));
  EXPECT_EQ(hits[1].context, QStringLiteral("Submit a report of about five pages"));
  EXPECT_EQ(hits[2], (TaskCueHit{4, {"交作業", "作業"}, QStringLiteral("交作業")}));  // two cues of one word

  // 19 compact characters borrow, 20 do not.
  EXPECT_EQ(TaskCueExtractor::extract({QStringLiteral("Homework p. 123456789"), QStringLiteral("next")})[0].context,
            QStringLiteral("Homework p. 123456789 next"));
  // Without the blanks the text above has 8 + 2 + 9 = 19 characters, and this one has a digit
  // more.
  EXPECT_EQ(TaskCueExtractor::extract({QStringLiteral("Homework p. 1234567890"), QStringLiteral("next")})[0].context,
            QStringLiteral("Homework p. 1234567890"));
}

TEST(TaskCueExtractor, StopsAtFortyHits) {
  QStringList lecture;
  // Indexes divisible by three are small talk, so the hits fall on 1, 2, 4, 5 and so on up to 59.
  for (int i = 0; i < 60; ++i) lecture.append(i % 3 == 0 ? QStringLiteral("small talk") : QStringLiteral("homework %1").arg(i));
  const QList<TaskCueHit> hits = TaskCueExtractor::extract(lecture);
  ASSERT_EQ(hits.size(), 40);
  EXPECT_EQ(hits.first().index, 1);
  EXPECT_EQ(hits.last().index, 59);
}

TEST(TaskCueExtractor, PromptBlockLines) {
  const AiPrompts ja = AiPrompts::forTag(QStringLiteral("ja"));
  const QList<TaskCueHit> hits = {{3, {"宿題", "提出"}, QStringLiteral("宿題は来週提出")}, {8, {"homework"}, QStringLiteral("Homework")}};
  EXPECT_EQ(TaskCueExtractor::promptBlock({}, ja), QString());
  // The header is taken from the same call, so this comparison fixes the layout around it,
  // including the line break after the last hit.
  EXPECT_EQ(TaskCueExtractor::promptBlock(hits, ja),
            ja.call(QStringLiteral("taskCueHeader"), {{QStringLiteral("count"), 2}}) +
                QStringLiteral("\n- [3] 宿題、提出｜宿題は来週提出\n- [8] homework｜Homework\n"));
  EXPECT_TRUE(ja.call(QStringLiteral("taskCueHeader"), {{QStringLiteral("count"), 2}}).contains(QStringLiteral("：2 件")));
}

}  // namespace
