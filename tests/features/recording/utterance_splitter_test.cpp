// The utterance splitter fed as a partial recogniser feeds it: growing, shrinking and restarting texts.

#include "features/recording/utterance_splitter.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

void PrintTo(const SplitResult& result, std::ostream* out) {
  *out << "finals ";
  PrintTo(result.finals, out);
  *out << ", draft ";
  PrintTo(result.draft, out);
  *out << ", attach ";
  if (result.attach) {
    PrintTo(*result.attach, out);
  } else {
    *out << "none";
  }
}

namespace {

QString q(const char16_t* text) { return QString::fromUtf16(text); }

// Sentences of known lengths, each ending in a word of four or more letters and a period.
const QString kFifty1 = q(u"The lecture begins with a short review of algebra.");
const QString kFifty2 = q(u"Then we move on to matrices and their determinant.");
const QString kLong = q(u"Today we will discuss how the immune system recognises a foreign body.");
const QString kFragment = q(u"We will look at");

class Splitter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kFifty1.size(), 50);
    ASSERT_EQ(kFifty2.size(), 50);
    ASSERT_EQ(kLong.size(), 70);
  }

  // Emits kLong as the first line and keeps kFragment as the draft.
  void emitLongKeepFragment() {
    const SplitResult result = splitter.ingest(kLong + u' ' + kFragment, 80);
    ASSERT_EQ(result.finals, QStringList{kLong});
    ASSERT_EQ(result.draft, kFragment);
  }

  UtteranceSplitter splitter;
};

TEST_F(Splitter, WhiteSpaceOnlyLeavesTheStateAlone) {
  splitter.ingest(QStringLiteral("Hello there my"), 80);
  EXPECT_EQ(splitter.ingest(QStringLiteral(" \t\u3000 "), 80),
            (SplitResult{{}, QStringLiteral("Hello there my"), std::nullopt}));
  // The last input was kept, so the next text still counts as growth.
  EXPECT_EQ(splitter.ingest(QStringLiteral("Hello there my friend"), 80).draft, QStringLiteral("Hello there my friend"));
}

TEST_F(Splitter, CutsAfterTheFirstSentenceOnlyWhenTheDraftPassesTheLimit) {
  const QString both = kFifty1 + u' ' + kFifty2;
  EXPECT_EQ(splitter.ingest(kFifty1, 80), (SplitResult{{}, kFifty1, std::nullopt}));
  EXPECT_EQ(splitter.ingest(both, 80), (SplitResult{{kFifty1}, kFifty2, std::nullopt}));
  // The second sentence grows as draft up to 80 units ...
  const QString grown = kFifty2 + QStringLiteral(" And later we will see eigen");
  ASSERT_EQ(grown.size(), 78);
  EXPECT_EQ(splitter.ingest(kFifty1 + u' ' + grown, 80), (SplitResult{{}, grown, std::nullopt}));
  // ... and is cut once the draft passes 80 again.
  EXPECT_EQ(splitter.ingest(kFifty1 + u' ' + grown + QStringLiteral("values"), 80),
            (SplitResult{{kFifty2}, QStringLiteral("And later we will see eigenvalues"), std::nullopt}));
}

TEST_F(Splitter, TextWithoutTerminatorIsNeverCut) {
  QString text;
  while (text.size() < 500) text += QStringLiteral("and so on and so forth ");
  text = text.trimmed();
  EXPECT_EQ(splitter.ingest(text, 80), (SplitResult{{}, text, std::nullopt}));
  EXPECT_EQ(splitter.flush(), (SplitResult{{text}, QString(), std::nullopt}));
  // flush also resets: the next text starts afresh.
  EXPECT_EQ(splitter.ingest(QStringLiteral("new start"), 80).draft, QStringLiteral("new start"));
  EXPECT_EQ(UtteranceSplitter().flush(), SplitResult{});
}

TEST_F(Splitter, AbbreviationsAndNumbersEndNoSentence) {
  const struct {
    const char16_t* text;
    bool complete;
  } cases[] = {
      {u"We use e.g. this", false},     {u"Ask Dr. Smith", false},      {u"Pi is 3.14 today", false},
      {u"It is fun.", false},           {u"It is great.", true},        {u"  你好。再见", true},
      {u"and a fragment", false},       {u"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitter.draftHasCompleteSentence(q(c.text)), c.complete) << QString::fromUtf16(c.text).toStdString();
  }
  // A draft of sentences joined by abbreviations is never cut, however long.
  QString text;
  for (int i = 0; i < 10; ++i) text += QStringLiteral("See Dr. Smith and Prof. Jones about fig. 3 or e.g. pi at 3.14 ");
  text = text.trimmed();
  EXPECT_TRUE(splitter.ingest(text, 80).finals.isEmpty());
}

TEST_F(Splitter, ShortTrailingSentenceStaysWithItsPredecessor) {
  splitter.ingest(kLong + QStringLiteral(" Thanks everyone."), 200);
  EXPECT_EQ(splitter.forceSplitComplete(),
            (SplitResult{{kLong + QStringLiteral(" Thanks everyone.")}, QString(), std::nullopt}));
}

TEST_F(Splitter, ShortPieceIsAttachedToTheLineEmittedBefore) {
  emitLongKeepFragment();
  // The fragment completes as a short sentence: it joins the emitted line and the attach text says so.
  EXPECT_EQ(splitter.ingest(kLong + u' ' + kFragment + QStringLiteral(" cells."), 80),
            (SplitResult{{}, QString(), kFragment + QStringLiteral(" cells.")}));
  // A piece beginning with "or " is attached too, however long.
  const QString orPiece = QStringLiteral("or maybe we could try another approach entirely today.");
  EXPECT_EQ(splitter.ingest(kLong + u' ' + kFragment + QStringLiteral(" cells. ") + orPiece, 80),
            (SplitResult{{}, QString(), orPiece}));
  // Everything was attached to the one line; nothing is left to flush.
  EXPECT_EQ(splitter.flush(), SplitResult{});
}

TEST_F(Splitter, ShortSentencesAndConjunctionsJoinTheLineBeforeThem) {
  // Two short sentences close the first line ("Yes." would end none: a word of up to three letters);
  // the sentence beginning with "or " is cut on its own and then joins the line before it.
  const QString orPiece = QStringLiteral("or perhaps we should revisit the earlier chapter first.");
  splitter.ingest(kFifty1 + QStringLiteral(" Yes. Sure thing. Right, exactly right. ") + kFifty2 + u' ' + orPiece +
                      QStringLiteral(" Okay."),
                  400);
  EXPECT_EQ(splitter.forceSplitComplete().finals,
            (QStringList{kFifty1 + QStringLiteral(" Yes. Sure thing. Right, exactly right."),
                         kFifty2 + u' ' + orPiece + QStringLiteral(" Okay.")}));
}

TEST_F(Splitter, RestartRepeatingTheLastLineKeepsOnlyTheNewWords) {
  const SplitResult first = splitter.ingest(kFifty1 + u' ' + kFifty2 + u' ' + kFragment, 60);
  ASSERT_EQ(first.finals, (QStringList{kFifty1, kFifty2}));
  ASSERT_EQ(first.draft, kFragment);

  splitter.beginNewCycle();
  // The recogniser restarts and repeats the last emitted sentence before going on.
  const SplitResult restarted = splitter.ingest(kFifty2 + u' ' + kFragment + QStringLiteral(" the proof"), 60);
  EXPECT_EQ(restarted, (SplitResult{{}, kFragment + QStringLiteral(" the proof"), std::nullopt}));
  EXPECT_EQ(splitter.flush().finals, QStringList{kFragment + QStringLiteral(" the proof")});
}

TEST_F(Splitter, ARepeatedSentenceIsNeverEmittedTwice) {
  splitter.ingest(kFifty1 + u' ' + kFifty2, 200);
  ASSERT_EQ(splitter.forceSplitComplete().finals, (QStringList{kFifty1, kFifty2}));
  splitter.beginNewCycle();
  splitter.ingest(kFifty2 + QStringLiteral(" After that comes something new and longer."), 200);
  EXPECT_EQ(splitter.forceSplitComplete().finals,
            QStringList{QStringLiteral("After that comes something new and longer.")});
  // Also when the repeat differs in case and punctuation only.
  splitter.beginNewCycle();
  splitter.ingest(QStringLiteral("then we move on to matrices, and their determinant!"), 200);
  EXPECT_EQ(splitter.forceSplitComplete().finals, QStringList{});
}

TEST_F(Splitter, ShrinkingTextShortensTheDraftDownToEmpty) {
  splitter.ingest(QStringLiteral("one two three four five six"), 80);
  EXPECT_EQ(splitter.ingest(QStringLiteral("one two three"), 80).draft, QStringLiteral("one two three"));

  UtteranceSplitter emitted;
  const SplitResult first = emitted.ingest(kLong + u' ' + kFragment, 80);
  ASSERT_EQ(first.draft, kFragment);
  // The text loses more units than the draft holds: the draft empties, the emitted line stays.
  EXPECT_EQ(emitted.ingest(QStringLiteral("Today we"), 80), (SplitResult{{}, QString(), std::nullopt}));
  EXPECT_EQ(emitted.flush(), SplitResult{});
}

TEST_F(Splitter, ForceSplitEmitsCompleteSentencesAndKeepsTheFragment) {
  const QString text = kFifty1 + QStringLiteral(" Right, exactly. ") + kLong + QStringLiteral(" and then we");
  splitter.ingest(text, 200);
  EXPECT_FALSE(splitter.draftHasCompleteSentence(QStringLiteral("and then we")));
  EXPECT_TRUE(splitter.draftHasCompleteSentence(text));
  EXPECT_EQ(splitter.forceSplitComplete(),
            (SplitResult{{kFifty1 + QStringLiteral(" Right, exactly."), kLong}, QStringLiteral("and then we"),
                         std::nullopt}));
  EXPECT_EQ(splitter.forceSplitComplete(), (SplitResult{{}, QStringLiteral("and then we"), std::nullopt}));
}

TEST_F(Splitter, AnEarlierDraftPushedAsideByANewCycleBecomesALine) {
  const QString old = QStringLiteral("These words were heard before the restart");
  const QString fresh = QStringLiteral("Completely different words arrive here now");
  splitter.ingest(old, 80);
  splitter.beginNewCycle();
  EXPECT_EQ(splitter.ingest(fresh, 80), (SplitResult{{old}, fresh, std::nullopt}));
  EXPECT_EQ(splitter.flush(), (SplitResult{{fresh}, QString(), std::nullopt}));
}

TEST_F(Splitter, ShortRestartOnlyReplacesTheLastInput) {
  splitter.ingest(QStringLiteral("These words were heard before the restart"), 80);
  splitter.beginNewCycle();
  EXPECT_EQ(splitter.ingest(QStringLiteral("So"), 80).draft, QStringLiteral("These words were heard before the restart"));
  // The short text became the last input: its growth is appended to the draft.
  EXPECT_EQ(splitter.ingest(QStringLiteral("So then"), 80).draft,
            QStringLiteral("These words were heard before the restart then"));
}

TEST_F(Splitter, LateTextOfAnOldSessionIsIgnored) {
  emitLongKeepFragment();
  splitter.beginNewCycle();
  const QString current = kFragment + QStringLiteral(" the next chapter");
  ASSERT_EQ(splitter.ingest(current, 80).draft, current);
  // A late report that starts like the first emitted line and matches neither the draft nor the listen.
  const QString stale = kLong.left(30) + QStringLiteral(" garbled words from before");
  EXPECT_EQ(splitter.ingest(stale, 80), (SplitResult{{}, current, std::nullopt}));
  // The last input was not replaced: the current listen keeps growing.
  EXPECT_EQ(splitter.ingest(current + QStringLiteral(" today"), 80).draft, current + QStringLiteral(" today"));
}

TEST_F(Splitter, RevisionWithinTheListenReplacesTheDraft) {
  splitter.ingest(QStringLiteral("The mitochondria is the power house"), 80);
  EXPECT_EQ(splitter.ingest(QStringLiteral("The mitochondria is the powerhouse of"), 80).draft,
            QStringLiteral("The mitochondria is the powerhouse of"));
}

TEST_F(Splitter, ResetForgetsEverything) {
  emitLongKeepFragment();
  splitter.reset();
  // kLong is no longer an emitted line, so it can be emitted again.
  splitter.ingest(kLong + QStringLiteral(" More words follow here."), 200);
  EXPECT_EQ(splitter.forceSplitComplete().finals, QStringList{kLong + QStringLiteral(" More words follow here.")});
}

TEST_F(Splitter, CjkSentencesAreCutAtFullStops) {
  const QString s1 = q(u"今天我们讨论免疫系统如何识别外来物质以及它的反应过程和机制。");
  const QString s2 = q(u"然后我们会看一些具体的例子来帮助理解这些复杂的概念和原理。");
  ASSERT_EQ(s1.size(), 30);
  ASSERT_EQ(s2.size(), 29);
  EXPECT_EQ(splitter.ingest(s1 + s2 + q(u"最后"), 40), (SplitResult{{s1}, s2 + q(u"最后"), std::nullopt}));
  EXPECT_EQ(splitter.forceSplitComplete(), (SplitResult{{s2}, q(u"最后"), std::nullopt}));
}

}  // namespace
