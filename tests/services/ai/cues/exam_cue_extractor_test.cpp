#include "core/ecma_regex.h"
#include "services/ai/ai_prompts.h"
#include "services/ai/cues/exam_cue_extractor.h"
#include "services/ai/cues/exam_cue_lexicon.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

void PrintTo(const ExamCueHit& hit, std::ostream* os) {
  *os << "{" << hit.index << ", ";
  PrintTo(hit.cues, os);
  *os << ", ";
  PrintTo(hit.topic, os);
  *os << ", " << (hit.score ? std::to_string(*hit.score) : std::string("none")) << "}";
}

namespace {

QStringList texts(std::initializer_list<const char16_t*> items) {
  QStringList list;
  for (const char16_t* item : items) list.append(QString::fromUtf16(item));
  return list;
}

QString cueText(const char16_t* text) { return QString::fromUtf16(text); }

const AiPrompts kEn = AiPrompts::forTag(QStringLiteral("en"));
const AiPrompts kZhHant = AiPrompts::forTag(QStringLiteral("zh-Hant"));

TEST(ExamCueExtractor, SubstanceRemovesWhatTheCombinedCuePatternMatches) {
  // The one pattern of all exam cues, as alternatives in lexicon order.
  QStringList alternatives;
  for (const ExamCue& cue : ExamCueLexicon::all()) alternatives.append(QStringLiteral("(?:") + cue.source() + u')');
  const QRegularExpression combined =
      EcmaRegex::compile(alternatives.join(u'|'), EcmaRegex::Case::Insensitive, EcmaRegex::When::OnFirstUse);
  for (const QString& text : texts({
           u"這個很重要，考試的重點是光合作用，一定要記住。",
           u"考試重點：考試會考的內容",  // two cues share characters; the earlier cue wins at a tie
           u"This is very important: pay close attention, it's on the exam, worth 5 points.",
           u"Very important!!! This is important. Really important - on the final.",
           u"Don’t forget this, make sure you remember this, remember this",
           u"ここ重要です。テストに出ますよ、必ず覚えてください",
           u"이거 중요해요 시험에나와요 꼭 기억하세요",
           u"Esto es importante, va a caer. Ojo con esto, repito, repito.",
           u"C'est très important, à l’examen, notez-le",
           u"Das ist wichtig, kommt dran, Achtung! 10 Punkte wert",
           u"यह बहुत \u095Bरूरी है, परीक्षा में आएगा, ध्यान दो",
           u"انتبهوا هذا مهم جدا سيأتي في الامتحان",
           u"會考慮會考的內容，必\u3000考",
           u"nothing to see here",
       })) {
    QString expected = text;
    expected.replace(combined, QStringLiteral(" "));
    QString actual = ExamCueExtractor::substance(text);
    // substance goes on after removing the cues; compare the first step through a text whose later
    // steps are neutral: the same cue removal must give the same substance.
    EXPECT_EQ(actual, ExamCueExtractor::substance(expected)) << text.toStdString();
    EXPECT_EQ(ExamCueExtractor::cuesIn(expected), QStringList()) << text.toStdString();
  }
}

TEST(ExamCueExtractor, SubstanceDropsCuesScoresAndEdgePunctuation) {
  EXPECT_EQ(ExamCueExtractor::substance(cueText(u"這個很重要。")), QString());
  EXPECT_EQ(ExamCueExtractor::substance(cueText(u"必考：磷脂雙層")), QStringLiteral("磷脂雙層"));
  EXPECT_EQ(ExamCueExtractor::substance(cueText(u"這題占5分，  光合作用")), QStringLiteral("光合作用"));
  EXPECT_EQ(ExamCueExtractor::substance(cueText(u"…, The Krebs   cycle, this is important.")),
            QStringLiteral("The Krebs cycle"));
  EXPECT_EQ(ExamCueExtractor::norm(cueText(u"  The Krebs   cycle. ")), QStringLiteral("TheKrebscycle"));
  EXPECT_EQ(ExamCueExtractor::compactChars(cueText(u" a\u3000b\uFEFFc ")), 3);
}

TEST(ExamCueExtractor, LastClauseIsTheLastPieceOfFourCharacters) {
  EXPECT_EQ(ExamCueExtractor::lastClause(cueText(u"細胞膜由磷脂構成。蛋白質嵌在其中！好。")),
            QStringLiteral("蛋白質嵌在其中"));
  EXPECT_EQ(ExamCueExtractor::lastClause(cueText(u"Version 2.5 of the model. It works. ok")),
            QStringLiteral("It works"));
  EXPECT_EQ(ExamCueExtractor::lastClause(cueText(u"，、重點：；")), QStringLiteral("，、重點：；"));
  EXPECT_EQ(ExamCueExtractor::lastClause(cueText(u" ab. cd ")), QStringLiteral("ab. cd"));
}

TEST(ExamCueExtractor, TopicBorrowsTheNearestClause) {
  const QStringList lecture = texts({u"光合作用把光能轉換成化學能。", u"這個很重要。", u"必考：磷脂", u"", u"細胞呼吸發生在粒線體。"});
  // No substance: the last clause of the nearest earlier segment with substance.
  EXPECT_EQ(ExamCueExtractor::topicFor(lecture, 1), QStringLiteral("光合作用把光能轉換成化學能"));
  // Short substance: the borrowed clause, one space, then its own.
  EXPECT_EQ(ExamCueExtractor::topicFor(lecture, 2), QStringLiteral("光合作用把光能轉換成化學能 磷脂"));
  // Substance of 8 compact characters stands alone.
  EXPECT_EQ(ExamCueExtractor::topicFor(lecture, 4), QStringLiteral("細胞呼吸發生在粒線體"));
  // The first segment borrows the last clause of the nearest later one, after its own.
  const QStringList opening = texts({u"必考：磷脂", u"這個很重要", u"細胞膜的結構。與功能有關的蛋白質"});
  EXPECT_EQ(ExamCueExtractor::topicFor(opening, 0), QStringLiteral("磷脂 與功能有關的蛋白質"));
  EXPECT_EQ(ExamCueExtractor::topicFor(texts({u"這個很重要"}), 0), QString());
}

TEST(ExamCueExtractor, ScoresAreAsciiDigitsOnly) {
  struct Case {
    const char16_t* text;
    std::optional<qint64> score;
  };
  for (const Case& c : std::initializer_list<Case>{
           {u"這題佔 5 分", 5},
           {u"占5分", 5},
           {u"This one is WORTH 10 MARKS", 10},
           {u"배점 3", 3},
           {u"3점 짜리 문제", 3},
           {u"Die Aufgabe gibt 4 Punkte", 4},
           {u"vaut 7 points", 7},
           {u"यह 5 अंकों का सवाल है", 5},
           {u"هذا السؤال له 6 درجات", 6},
           {u"هذا السؤال له ٦ درجات", std::nullopt},
           {u"worth ５ points", std::nullopt},
           {u"worth 99999999999999999999 points", std::nullopt},
           {u"no score here", std::nullopt},
       }) {
    EXPECT_EQ(ExamCueExtractor::scoreIn(cueText(c.text)), c.score) << cueText(c.text).toStdString();
  }
}

TEST(ExamCueExtractor, CueLabelsOncePerSegmentInLexiconOrder) {
  // "考試重點" stands twice in zh-Hant (per character, and with an optional 的); "非常重要" in both Chinese
  // lists; the en cues come after them.
  EXPECT_EQ(ExamCueExtractor::cuesIn(cueText(u"非常重要，考試重點, very important")),
            (QStringList{"非常重要", "考試重點", "very important"}));
  EXPECT_EQ(ExamCueExtractor::cuesIn(cueText(u"考試的重點")), QStringList{"考試重點"});
  EXPECT_EQ(ExamCueExtractor::cuesIn(cueText(u"repito")), QStringList{"repito"});
}

TEST(ExamCueExtractor, ExtractFindsMergesAndSkips) {
  const QStringList lecture = texts({
      u"光合作用把光能轉換成化學能的過程",       // 0: no signal
      u"這個很重要。",                           // 1: a cue alone, borrows the clause of 0
      u"光合作用 把光能轉換成化學能的過程，必考",  // 2: the same topic, written with a space
      u"期中考的計算題在第三章占5分",              // 3: a score alone
      u"Listen carefully.",                      // 4: borrows from 3, merges with it
      u"這個很重要",                              // 5: 4 has no substance, so it borrows from 3 too
      u"我們會考慮這個問題",                        // 6: "會考" does not match before 慮
      u"這個很重要",                              // 7: borrows from 6
  });
  EXPECT_EQ(ExamCueExtractor::extract(lecture, kEn),
            (QList<ExamCueHit>{
                {1, {"這個很重要", "必考"}, QStringLiteral("光合作用 把光能轉換成化學能的過程"), std::nullopt},
                {3, {"worth 5 points", "listen carefully", "這個很重要"}, QStringLiteral("期中考的計算題在第三章"), 5},
                {7, {"這個很重要"}, QStringLiteral("我們會考慮這個問題"), std::nullopt},
            }));
  // A signal with nothing around it to name its topic gives no hit.
  EXPECT_TRUE(ExamCueExtractor::extract(texts({u"這個很重要。", u"必考。"}), kEn).isEmpty());
  // A score alone takes the score text of the prompt table as its label.
  EXPECT_EQ(ExamCueExtractor::extract(texts({u"期中考的計算題在第三章占5分"}), kZhHant).first().cues,
            QStringList{QStringLiteral("佔 5 分")});
}

TEST(ExamCueExtractor, MergeHitsKeepsFirstPlaceAndLongerTopic) {
  const QList<ExamCueHit> merged = ExamCueExtractor::mergeHits({
      {0, {"必考"}, QStringLiteral("光合作用把光能轉換"), std::nullopt},
      {3, {"非常重要", "必考"}, QStringLiteral("光合作用 把光能 轉換。"), 5},
      {5, {"常考"}, QStringLiteral("細胞呼吸的三個階段。"), 2},
      {6, {"注意聽"}, QStringLiteral("這個很重要"), 1},  // nothing but a cue: dropped
      {7, {"常考", "畫重點"}, QStringLiteral("細胞呼吸 的三個階段"), 9},  // equal length: kept topic stays
  });
  ASSERT_EQ(merged.size(), 2);
  EXPECT_EQ(merged[0], (ExamCueHit{0, {"必考", "非常重要"}, QStringLiteral("光合作用 把光能 轉換。"), 5}));
  EXPECT_EQ(merged[1], (ExamCueHit{5, {"常考", "畫重點"}, QStringLiteral("細胞呼吸的三個階段。"), 2}));
}

TEST(ExamCueExtractor, LongRunsOfShortCueSegmentsShareOneTopic) {
  QStringList lecture{QStringLiteral("光合作用把光能轉換成化學能。")};
  for (int i = 0; i < 3000; ++i) lecture.append(QStringLiteral("這個很重要。"));
  const QList<ExamCueHit> hits = ExamCueExtractor::extract(lecture, kEn);
  ASSERT_EQ(hits.size(), 1);
  EXPECT_EQ(hits[0].index, 1);
  EXPECT_EQ(hits[0].topic, QStringLiteral("光合作用把光能轉換成化學能"));
}

TEST(ExamCueExtractor, PromptBlockLines) {
  const QList<ExamCueHit> hits = {{2, {"必考", "非常重要"}, QStringLiteral("光合作用"), 5},
                                  {7, {"worth 3 points"}, QStringLiteral("Krebs cycle"), 3},
                                  {9, {"key point"}, QStringLiteral("ATP"), std::nullopt}};
  EXPECT_EQ(ExamCueExtractor::promptBlock({}, kEn), QString());
  EXPECT_EQ(ExamCueExtractor::promptBlock(hits, kEn),
            kEn.call(QStringLiteral("cueHeader"), {{QStringLiteral("count"), 3}}) +
                QStringLiteral("\n"
                               "- [2] 必考, 非常重要｜worth 5 points｜candidate content: 光合作用\n"
                               "- [7] worth 3 points｜worth 3 points｜candidate content: Krebs cycle\n"
                               "- [9] key point｜candidate content: ATP\n"));
  EXPECT_EQ(hits[0].promptLine(kZhHant), QStringLiteral("[2] 必考、非常重要｜佔 5 分｜候選內容：光合作用"));
  EXPECT_TRUE(kEn.call(QStringLiteral("cueHeader"), {{QStringLiteral("count"), 3}}).contains(QStringLiteral("gave 3 explicit")));
}

TEST(ExamCueExtractor, MergeExamPointsWithoutHitsKeepsEveryCleanedPoint) {
  QStringList points = {QStringLiteral("  "), QStringLiteral("[老師明示] 必考"), QStringLiteral(" 光合作用的暗反應 ")};
  for (int i = 0; i < 12; ++i) points.append(QStringLiteral("Point number %1").arg(i));
  const QStringList merged = ExamCueExtractor::mergeExamPoints(points, {}, kZhHant);
  ASSERT_EQ(merged.size(), 13);
  EXPECT_EQ(merged.first(), QStringLiteral("光合作用的暗反應"));
}

TEST(ExamCueExtractor, MergeExamPointsCoversEveryHit) {
  const QList<ExamCueHit> hits = {
      {1, {"必考"}, QStringLiteral("光合作用把光能轉換成化學能"), 5},
      {4, {"這很重要"}, QStringLiteral("細胞呼吸的三個階段"), std::nullopt},
      {6, {"常考"}, QStringLiteral("光能轉換成化學能的場所"), std::nullopt},  // same point as hit 1
      {8, {"注意聽"}, QString(), std::nullopt},                              // empty topic: skipped
  };
  QStringList points = {
      QStringLiteral("[老師明示] 必考"),                        // only a tag and a cue: dropped
      QStringLiteral("其他：葉綠素吸收紅光與藍光"),
      QStringLiteral("[老師明示｜佔 5 分] 光合作用：把光能轉換成化學能的過程"),
  };
  for (int i = 0; i < 11; ++i) points.append(QStringLiteral("Further point %1 of the lecture").arg(i));
  const QStringList merged = ExamCueExtractor::mergeExamPoints(points, hits, kZhHant);
  ASSERT_EQ(merged.size(), 12);
  EXPECT_EQ(merged[0], QStringLiteral("[老師明示｜佔 5 分] 光合作用：把光能轉換成化學能的過程"));
  EXPECT_EQ(merged[1], QStringLiteral("[老師明示] 細胞呼吸的三個階段"));
  EXPECT_EQ(merged[2], QStringLiteral("其他：葉綠素吸收紅光與藍光"));
  EXPECT_EQ(merged[11], QStringLiteral("Further point 8 of the lecture"));  // ten unused points at most
}

TEST(ExamCueExtractor, Covering) {
  struct Case {
    const char16_t* point;
    const char16_t* topic;
    bool covers;
  };
  for (const Case& c : std::initializer_list<Case>{
           {u"光合作用把光能轉換成化學能的過程", u"光合作用 把光能", true},       // point holds the topic
           {u"光合作用的光反應", u"今天講光合作用的光反應步驟", true},             // topic holds a point of 8
           {u"光反應", u"今天講光合作用的光反應步驟", false},                     // point too short
           {u"ATP", u"ATP", true},
           {u"something else", u"ATP", false},                                   // topic below 8
           {u"The Krebs cycle makes NADH", u"Krebs cycle in mitochondria", true},  // a run of 8 shared
           {u"The Calvin cycle", u"Krebs cycle in mitochondria", false},
           {u"anything", u"這個很重要", false},                                   // no topic left
       }) {
    EXPECT_EQ(ExamCueExtractor::covers(cueText(c.point), cueText(c.topic)), c.covers)
        << cueText(c.point).toStdString() << " / " << cueText(c.topic).toStdString();
  }
}

}  // namespace
