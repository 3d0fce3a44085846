/*
 * Checks the exam and task cue lexicons and the index that narrows down which cues to try on a
 * text. The index derives from each pattern the characters and adjacent pairs that a match cannot
 * do without, and offers a cue as a candidate only if the text has them. Candidates may include
 * cues that do not match, but must not miss one that does; this is checked by running the full
 * lexicons against generated samples. A table of cases then pins what single cues accept and
 * refuse, looked up by language and label.
 */
#include "services/ai/cues/cue_index.h"
#include "services/ai/cues/exam_cue_lexicon.h"
#include "services/ai/cues/task_cue_lexicon.h"

#include <gtest/gtest.h>

namespace {

const QStringList kLanguageOrder = {"zh-Hant", "zh-Hans", "en", "ja", "ko", "es", "fr", "de", "pt-BR", "hi", "ar"};

// Keeps the order of the container, so comparing the result with a vector checks the order of the
// languages as well as the counts.
template <typename Languages>
std::vector<std::pair<QString, qsizetype>> countsOf(const Languages& languages) {
  std::vector<std::pair<QString, qsizetype>> counts;
  for (const auto& [tag, cues] : languages) counts.emplace_back(tag, cues.size());
  return counts;
}

TEST(CueLexicons, CountsAndLanguageOrder) {
  // The totals are the sums of the language counts below, 52 + 51 + 70 and so on up to 527, so a
  // label that stands in two languages counts twice. Adding or removing a cue means changing both
  // the total and the count of its language.
  EXPECT_EQ(ExamCueLexicon::all().size(), 527);
  EXPECT_EQ(TaskCueLexicon::all().size(), 638);
  EXPECT_EQ(countsOf(ExamCueLexicon::byLanguage()),
            (std::vector<std::pair<QString, qsizetype>>{{"zh-Hant", 52}, {"zh-Hans", 51}, {"en", 70}, {"ja", 43},
                                                        {"ko", 44}, {"es", 49}, {"fr", 44}, {"de", 50},
                                                        {"pt-BR", 47}, {"hi", 39}, {"ar", 38}}));
  EXPECT_EQ(countsOf(TaskCueLexicon::byLanguage()),
            (std::vector<std::pair<QString, qsizetype>>{{"zh-Hant", 82}, {"zh-Hans", 79}, {"en", 66}, {"ja", 61},
                                                        {"ko", 58}, {"es", 54}, {"fr", 52}, {"de", 56},
                                                        {"pt-BR", 56}, {"hi", 42}, {"ar", 32}}));
  // The first and last labels pin the direction of the joined list: it begins with Traditional
  // Chinese and ends with Arabic. Cue indexes depend on this order.
  EXPECT_EQ(ExamCueLexicon::all().first().label(), QStringLiteral("這個很重要"));
  EXPECT_EQ(ExamCueLexicon::all().last().label(), QStringLiteral("راجعوا"));
  EXPECT_EQ(TaskCueLexicon::all().last().label(), QStringLiteral("حدثني"));
  EXPECT_EQ(ExamCueLexicon::scorePatterns().size(), 10);
}

TEST(CueLexicons, EveryPatternCompiles) {
  for (const auto* cues : {&ExamCueLexicon::all(), &TaskCueLexicon::all()}) {
    for (const ExamCue& cue : *cues) {
      // QRegularExpression does not throw on a bad pattern; it becomes invalid and matches
      // nothing, so a typing error in a cue would otherwise go unnoticed.
      EXPECT_TRUE(cue.regex().isValid()) << cue.label().toStdString() << ": " << cue.regex().errorString().toStdString();
      EXPECT_TRUE(cue.regex().patternOptions().testFlag(QRegularExpression::CaseInsensitiveOption));
    }
  }
  for (const QRegularExpression& pattern : ExamCueLexicon::scorePatterns()) EXPECT_TRUE(pattern.isValid());
}

TEST(CueIndex, RequiredCharactersAreTheUnconditionalLiterals) {
  const auto required = [](const char16_t* source) {
    const std::vector<char16_t> chars = CueIndex::requiredCharacters(QString::fromUtf16(source));
    // QChar has the same layout as char16_t, and this QString constructor copies the characters,
    // so the result outlives the local vector.
    return QString(reinterpret_cast<const QChar*>(chars.data()), static_cast<qsizetype>(chars.size()));
  };
  // Letters come out in lower case and in pattern order, with repeats kept: the o of "Don" and
  // that of "Go" both appear. Look-arounds, character classes and white space add nothing, which
  // is why the apostrophe is missing.
  EXPECT_EQ(required(uR"((?<![\p{L}\p{N}\p{M}])Don['’]t\s+Go(?![\p{L}\p{N}\p{M}]))"), QStringLiteral("dontgo"));
  EXPECT_EQ(required(uR"(會\s*考(?!慮))"), QStringLiteral("會考"));
  EXPECT_EQ(required(uR"(考\s*試\s*的?\s*重\s*點)"), QStringLiteral("考試重點"));
  EXPECT_EQ(required(uR"((?:\u095B|ज\u093C?)रूर\s+याद)"), QStringLiteral("रूरयाद"));
  // The escaped dot is a literal, and b+ and e{1,}? need at least one character each, so all three
  // count. c* and d{0,2} may match nothing and are left out.
  EXPECT_EQ(required(uR"(a\.b+c*d{0,2}e{1,}?)"), QStringLiteral("a.be"));
  // With a choice at the top level, neither branch is certain, so nothing is required.
  EXPECT_TRUE(required(uR"(ab|cd)").isEmpty());
  EXPECT_TRUE(required(uR"([ab]\d+)").isEmpty());

  const auto pairs = [](const char16_t* source) {
    QStringList list;
    for (const QString& pair : CueIndex::requiredPairs(QString::fromUtf16(source))) list.append(pair);
    return list;
  };
  // A pair needs two literals that are sure to be neighbours. The t stands between the apostrophe
  // class and white space, so it is in no pair, although it is a required character.
  EXPECT_EQ(pairs(uR"((?<![\p{L}\p{N}\p{M}])Don['’]t\s+Go(?![\p{L}\p{N}\p{M}]))"), (QStringList{"do", "on", "go"}));
  EXPECT_EQ(pairs(uR"(a\.b+c*d{0,2}e{1,}?)"), (QStringList{"a.", ".b"}));
  // The optional x may come between b and c, so "bc" cannot be demanded.
  EXPECT_EQ(pairs(uR"(ab(?:x)?cd)"), (QStringList{"ab", "cd"}));
  // White space may separate the two characters, so cues of this kind can be narrowed down by
  // their single characters only.
  EXPECT_TRUE(pairs(uR"(必\s*考)").isEmpty());
}

TEST(CueIndex, CandidatesAreTheCuesWhoseCharactersOccur) {
  const QList<ExamCue> cues = {ExamCue::words(QStringLiteral("on the exam")), ExamCue::cjk(QStringLiteral("必考")),
                               ExamCue::pattern(QStringLiteral("any"), QStringLiteral("x|y"))};
  const CueIndex index(cues);
  // Candidates are ascending positions in the cue list. Cue 0 is offered although its word
  // boundary would reject "EXAMINATION": the index only filters, and matchesIn decides. Cue 2 is a
  // choice, x|y, with no required characters, so it is a candidate for every text.
  EXPECT_EQ(index.candidates(QStringLiteral("ON THE EXAMINATION")), (std::vector<int>{0, 2}));
  EXPECT_EQ(index.candidates(QStringLiteral("no, met hex am")), (std::vector<int>{2}));  // letters, not pairs
  // Both characters of cue 1 occur, though apart from each other, and that is enough to make it a
  // candidate.
  EXPECT_EQ(index.candidates(QStringLiteral("考試必定會考")), (std::vector<int>{1, 2}));
  EXPECT_EQ(index.candidates(QStringLiteral("nothing here")), (std::vector<int>{2}));
  // Every cue whose pattern matches a text is among its candidates: each label as written, in capitals,
  // with typographic apostrophes, with other white space between its words, and inside sentences.
  for (const auto* lexicon : {&ExamCueLexicon::all(), &TaskCueLexicon::all()}) {
    const CueIndex full(*lexicon);
    QStringList samples = {QStringLiteral("THIS IS VERY IMPORTANT, IT IS ON THE EXAM"),
                           QStringLiteral("Il faut retenir: C’EST TRÈS IMPORTANT, À L’EXAMEN"),
                           QStringLiteral("KOMMT IN DER KLAUSUR, Abgabe bis Freitag"),
                           QStringLiteral("यह बहुत \u095Bरूरी है, एग्\u091Cाम में")};
    for (const ExamCue& cue : *lexicon) {
      const QString label = cue.label();
      QString spaced = label;
      // An ideographic space followed by a plain one tests both another kind of white space and a
      // run of two.
      spaced.replace(u' ', QStringLiteral("\u3000 "));
      QString apostrophes = label;
      apostrophes.replace(u'\'', u'’');
      samples << label << label.toUpper() << spaced << apostrophes;
    }
    // Labels without spaces, apostrophes or letter case give the same sample several times; each
    // is tried against the whole lexicon and would also inflate the count of matches.
    samples.removeDuplicates();
    int matched = 0;
    for (const QString& text : samples) {
      const std::vector<int> candidates = full.candidates(text);
      for (int k = 0; k < lexicon->size(); ++k) {
        if ((*lexicon)[k].matchesIn(text)) {
          ++matched;
          // The binary search relies on the candidates being in ascending order.
          EXPECT_TRUE(std::binary_search(candidates.begin(), candidates.end(), k))
              << (*lexicon)[k].label().toStdString() << " in " << text.toStdString();
        }
      }
    }
    // Guards against an empty check: if few samples matched, the expectation above would hardly
    // run. For 527 exam cues, more than 1054 matches are needed.
    EXPECT_GT(matched, lexicon->size() * 2);
  }
}

enum class Lexicon { Exam, Task };

struct CueCase {
  Lexicon lexicon;
  const char* tag;
  const char16_t* label;
  const char16_t* text;
  bool matches;
};

// GoogleTest finds this through the namespace of CueCase, so it must stay beside the type;
// failures then show readable text instead of raw bytes and pointers.
void PrintTo(const CueCase& c, std::ostream* os) {
  *os << c.tag << " \"" << QString::fromUtf16(c.label).toStdString() << "\" on \""
      << QString::fromUtf16(c.text).toStdString() << "\"";
}

// The cues of one language with that label (a label may stand twice in a language).
QList<ExamCue> cuesWith(Lexicon lexicon, const QString& tag, const QString& label) {
  // Stays empty for an unknown language or label; the caller has to tell that apart from a cue
  // that does not match.
  QList<ExamCue> found;
  const auto& languages = lexicon == Lexicon::Exam ? ExamCueLexicon::byLanguage() : TaskCueLexicon::byLanguage();
  for (const auto& [languageTag, cues] : languages) {
    if (languageTag != tag) continue;
    for (const ExamCue& cue : cues) {
      if (cue.label() == label) found.append(cue);
    }
  }
  return found;
}

class CueMatching : public ::testing::TestWithParam<CueCase> {};

TEST_P(CueMatching, MatchesAsWritten) {
  const CueCase& c = GetParam();
  const QList<ExamCue> cues = cuesWith(c.lexicon, QString::fromUtf8(c.tag), QString::fromUtf16(c.label));
  // Without this stop, a misspelt label would let each case that expects no match pass, since no
  // cue would be tried.
  ASSERT_FALSE(cues.isEmpty()) << "no such cue";
  bool any = false;
  // Cues sharing a label can have different patterns, so one match is enough: 考試重點 accepts 考試的重點
  // only through the pattern with the optional 的. A case that expects false needs all of them to
  // refuse.
  for (const ExamCue& cue : cues) any = any || cue.matchesIn(QString::fromUtf16(c.text));
  EXPECT_EQ(any, c.matches);
}

constexpr auto E = Lexicon::Exam;
constexpr auto T = Lexicon::Task;

// Each row runs as a test of its own, so one failure does not hide the rest. Rows for the same cue
// mark its limits from both sides: "on the exam" accepts "on the exam." and refuses "on the
// examination". Unusual white space and the Hindi letter forms are written as escapes because they
// look alike or are invisible in an editor, and retyping them could change what is tested.
INSTANTIATE_TEST_SUITE_P(
    Cases, CueMatching,
    ::testing::Values(
        // Chinese look-aheads
        CueCase{E, "zh-Hant", u"會考", u"明天的小考會考這個", true}, CueCase{E, "zh-Hant", u"會考", u"我們會考慮", false},
        CueCase{E, "zh-Hans", u"会考", u"会 考虑", false}, CueCase{T, "zh-Hant", u"作業", u"作業要交", true},
        CueCase{T, "zh-Hant", u"作業", u"作業", true}, CueCase{T, "zh-Hant", u"作業", u"作業系統", false},
        CueCase{T, "zh-Hant", u"作業", u"作 業 系 統", false}, CueCase{T, "zh-Hans", u"作业", u"作业系统", false},
        // per-character cues take any white space between characters, ECMAScript's set exactly
        CueCase{E, "zh-Hant", u"必考", u"這個必 考", true}, CueCase{E, "zh-Hant", u"必考", u"必\u3000考", true},
        CueCase{E, "zh-Hant", u"必考", u"必\uFEFF考", true}, CueCase{E, "zh-Hant", u"必考", u"必\u0085考", false},
        CueCase{E, "zh-Hant", u"考試重點", u"考試的重點", true}, CueCase{T, "ja", u"ToDo", u"TODO", true},
        CueCase{T, "ja", u"ToDo", u"todo リスト", true}, CueCase{T, "hi", u"जमा करें", u"कल तक जमा करें", true},
        // bounded words against longer words, apostrophes and white space inside the phrase
        CueCase{E, "en", u"on the exam", u"It is on the exam.", true},
        CueCase{E, "en", u"on the exam", u"on the examination", false},
        CueCase{E, "en", u"on the exam", u"on the\u3000exam", true},
        CueCase{E, "en", u"on the exam", u"on the\uFEFFexam", true},
        CueCase{E, "en", u"on the exam", u"upon the exam", false},
        CueCase{E, "en", u"don't forget this", u"Don’t  forget this", true},
        CueCase{E, "en", u"don't forget this", u"Dont forget this", false},
        CueCase{E, "en", u"key point", u"keypoint", false}, CueCase{E, "en", u"pay attention", u"PAY ATTENTION!", true},
        CueCase{E, "en", u"past exams", u"past exams2", false}, CueCase{E, "fr", u"à l'examen", u"À L’EXAMEN", true},
        CueCase{E, "es", u"repito", u"repitoo", false}, CueCase{E, "de", u"kommt dran", u"Das KOMMT dran.", true},
        CueCase{E, "pt-BR", u"ponto-chave", u"o ponto-chave é", true},
        CueCase{E, "hi", u"ध्यान दो", u"ध्यान दो", true}, CueCase{E, "hi", u"ध्यान दो", u"ध्यान दोबारा", false},
        // left-bounded words may end inside a word
        CueCase{T, "en", u"report", u"reports", true}, CueCase{T, "en", u"report", u"reporting", true},
        CueCase{T, "en", u"report", u"misreport", false}, CueCase{T, "en", u"submit", u"submitted", true},
        CueCase{T, "en", u"don't forget to", u"don’t forget to", true}, CueCase{T, "ko", u"다음 주까지", u"다음 주까지요", true},
        // Korean exam cues need no space and no boundary
        CueCase{E, "ko", u"시험에 나", u"시험에나온다", true}, CueCase{E, "ko", u"시험에 나", u"그건 시험에 나와요", true},
        // Arabic cues need white space between their words
        CueCase{E, "ar", u"هذا مهم", u"هذامهم", false}, CueCase{E, "ar", u"هذا مهم", u"هذا  مهم", true},
        CueCase{E, "ar", u"هذا مهم", u"هذا\u00A0مهم", true}, CueCase{T, "ar", u"آخر موعد", u"آخرموعد", false},
        // the three written forms of za in the Hindi given patterns; the bounded words take the label's form only
        CueCase{E, "hi", u"बहुत ज़रूरी", u"यह बहुत \u095Bरूरी है", true},
        CueCase{E, "hi", u"बहुत ज़रूरी", u"बहुत \u091C\u093Cरूरी", true},
        CueCase{E, "hi", u"बहुत ज़रूरी", u"बहुत \u091Cरूरी", true},
        CueCase{E, "hi", u"एग्ज़ाम में", u"एग्\u095Bाम में आएगा", true},
        CueCase{E, "hi", u"रिवीज़न कर लेना", u"रिवी\u091C\u093Cन कर लेना", true},
        CueCase{E, "hi", u"रिवीज़न कर लेना", u"रिवी\u095Bन कर लेना", false}));

}  // namespace
