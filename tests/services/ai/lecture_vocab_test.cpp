/*
 * Covers the vocabulary of a lecture from the course's materials to the speech recognition prompt.
 * extractTerms ranks the words of a text, vocabFile and vocabPathFor settle the content and place
 * of the file beside the recording, and buildPrompt fits earlier text, course name and terms into
 * 800 characters. loadLectureVocab ties the first steps together: it awaits a reader for the
 * course, writes the file where the path allows one, and only then calls back with name and terms.
 * Its failures do not reach the caller.
 */
#include "services/ai/lecture_vocab.h"

#include "services/ai/ai_prompts.h"

#include "core/language/current_locales.h"
#include "support/await.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using test_support::awaitTask;

// The label becomes part of the gtest name, so it must be unique and made of letters, digits or
// underscores.
struct TermsCase {
  const char* label;
  QString text;
  QStringList expected;
};

class ExtractTerms : public ::testing::TestWithParam<TermsCase> {};

TEST_P(ExtractTerms, PicksTheFrequentTerms) {
  EXPECT_EQ(LectureVocab::extractTerms(GetParam().text), GetParam().expected);
}

// Twenty different ideographs.
const QString kTwentyIdeographs = QStringLiteral("甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉");

// Words are counted without regard to case and sorted by count, then by key. Overlong runs are
// cut: twenty ideographs give 8 + 8 + 4, nine give 8 and a single one that is dropped, and fifty
// letters give 41 + 9, with the shorter piece first because it is a prefix of the longer. In
// コンピューター the mark ー splits off タ, which is too short alone. Stop words match in whatever case,
// but only as a whole run.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractTerms,
    ::testing::Values(
        TermsCase{"FirstFormSeenIsShown", QStringLiteral("Fourier fourier FOURIER"), {QStringLiteral("Fourier")}},
        TermsCase{"ShortWordsAreNoTerms", QStringLiteral("AI is a UI"), {}},
        TermsCase{"SlashesHyphensAndDigitsFollowALetter", QStringLiteral("TCP/IP and GPT-4o 4o"),
                  {QStringLiteral("GPT-4o"), QStringLiteral("TCP/IP")}},
        TermsCase{"EqualCountsByKey", QStringLiteral("beta alpha"), {QStringLiteral("alpha"), QStringLiteral("beta")}},
        TermsCase{"HigherCountFirst", QStringLiteral("beta alpha beta"), {QStringLiteral("beta"), QStringLiteral("alpha")}},
        TermsCase{"IdeographRunsCutIntoEights", kTwentyIdeographs,
                  // equal counts, so by code units: 午 U+5348, 壬 U+58EC, 甲 U+7532
                  {kTwentyIdeographs.mid(16, 4), kTwentyIdeographs.mid(8, 8), kTwentyIdeographs.mid(0, 8)}},
        TermsCase{"SingleLeftOverIdeographGivesNothing", QStringLiteral("甲乙丙丁戊己庚辛壬"),
                  {QStringLiteral("甲乙丙丁戊己庚辛")}},
        TermsCase{"StopWords", QStringLiteral("The DANS nicht MÁS 我們，今天。그리고 데이터베이스 क्योंकि गणित"),
                  {QStringLiteral("गणित"), QStringLiteral("데이터베이스")}},
        TermsCase{"StopWordOnlyAsAWholeRun", QStringLiteral("我們今天"), {QStringLiteral("我們今天")}},
        // The prolonged sound mark belongs to no single script, so it ends a Katakana word.
        TermsCase{"KatakanaByScript", QStringLiteral("コンピューター"), {QStringLiteral("コンピュ")}},
        TermsCase{"LongWordsCutAt41", QString(50, u'a'), {QString(9, u'a'), QString(41, u'a')}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ExtractTerms, KeepsTheTwoHundredMostFrequent) {
  QString text;
  // Padding to three digits makes the order by key the same as the order by number.
  for (int i = 0; i < 250; ++i) text += QStringLiteral("term%1 ").arg(i, 3, 10, QLatin1Char('0'));
  text += QStringLiteral("term249 term249");
  const QStringList terms = LectureVocab::extractTerms(text);
  ASSERT_EQ(terms.size(), 200);
  EXPECT_EQ(terms.first(), QStringLiteral("term249"));
  // term249 occurs three times and leads; the other 199 places go to the words with one
  // occurrence, term000 to term198.
  EXPECT_EQ(terms.last(), QStringLiteral("term198"));
}

TEST(VocabFile, NameThenOneTermALine) {
  // Name and terms are trimmed, blank ones get no line, and each line ends in a line break, the
  // last one too.
  EXPECT_EQ(LectureVocab::vocabFile(QStringLiteral(" Signals "), {QStringLiteral("a"), QStringLiteral(" "), QStringLiteral(" b ")}),
            QStringLiteral("Signals\na\nb\n"));
  EXPECT_EQ(LectureVocab::vocabFile(QStringLiteral("  "), {QStringLiteral("x")}), QStringLiteral("x\n"));
  EXPECT_EQ(LectureVocab::vocabFile(std::nullopt, {}), QString());
}

TEST(VocabFile, GoesBesideAWavRecordingOnly) {
  // Only the final ".wav" is replaced, and only in lower case. Other paths give no result at all;
  // a plain replacement that found nothing would hand back the recording's own path as the place
  // to write to.
  EXPECT_EQ(LectureVocab::vocabPathFor(QStringLiteral("/r/lecture.wav")), QStringLiteral("/r/lecture_vocab.txt"));
  EXPECT_EQ(LectureVocab::vocabPathFor(QStringLiteral("/r/a.wav.wav")), QStringLiteral("/r/a.wav_vocab.txt"));
  EXPECT_EQ(LectureVocab::vocabPathFor(QStringLiteral("/r/lecture.WAV")), std::nullopt);
  EXPECT_EQ(LectureVocab::vocabPathFor(QStringLiteral("/r/lecture.m4a")), std::nullopt);
  EXPECT_EQ(LectureVocab::vocabPathFor(QStringLiteral("/r/lecture")), std::nullopt);
}

QStringList numberedTerms(int count, int width) {
  QStringList terms;
  // The width counts the "t" as well: numberedTerms(3, 5) gives t0000, t0001 and t0002. A number
  // with more than width - 1 digits would make the term longer.
  for (int i = 0; i < count; ++i) terms.append(QStringLiteral("t%1").arg(i, width - 1, 10, QLatin1Char('0')));
  return terms;
}

TEST(BuildPrompt, LinesOfTheSpeechLanguagesTable) {
  EXPECT_EQ(LectureVocab::buildPrompt(std::nullopt, QStringLiteral("en"), QString(), {}), QString());
  // The parts stand in the order context, course, terms, each trimmed and on its own line. The
  // empty term leaves no doubled separator behind.
  EXPECT_EQ(LectureVocab::buildPrompt(QStringLiteral(" Signals "), QStringLiteral("en"), QStringLiteral(" earlier text \n"),
                                      {QStringLiteral(" Fourier "), QString(), QStringLiteral("Laplace")}),
            QStringLiteral("earlier text\nThis course is Signals.\nCommon terms: Fourier, Laplace"));
  // The language code selects the sentences and also the separator between terms: 、 for Chinese
  // here, and the Arabic comma followed by a blank below.
  EXPECT_EQ(LectureVocab::buildPrompt(QStringLiteral("訊號與系統"), QStringLiteral("zh-TW"), QString(),
                                      {QStringLiteral("傅立葉"), QStringLiteral("拉普拉斯")}),
            QStringLiteral("本課程是訊號與系統。\n常用術語：傅立葉、拉普拉斯"));
  EXPECT_EQ(LectureVocab::buildPrompt(std::nullopt, QStringLiteral("ar"), QString(), {QStringLiteral("a"), QStringLiteral("b")}),
            QStringLiteral("المصطلحات الشائعة: a، b"));
}

TEST(BuildPrompt, GivesUpTermsEightAtATimeThenTheCourseLineThenOldContext) {
  const AiPrompts english = AiPrompts::forTag(QStringLiteral("en"));
  const auto termsLine = [&](const QStringList& words) {
    return english.call(QStringLiteral("sttTerms"), {{QStringLiteral("terms"), words.join(QStringLiteral(", "))}});
  };
  // 100 terms of 12 characters: only 80 are taken; "Common terms: " plus n terms joined by ", " fits
  // 800 characters up to n = 56, reached from 80 in three steps of eight.
  const QStringList hundred = numberedTerms(100, 12);
  // The line for n terms has 14 + 12n + 2(n - 1) = 14n + 12 characters: 1132 for 80, 1020 for 72,
  // 908 for 64 and 796 for 56. Terms are given up from the end, so the first 56 stay.
  EXPECT_EQ(LectureVocab::buildPrompt(english, std::nullopt, QString(), hundred),
            termsLine(hundred.mid(0, 56)));

  // The course line goes only when no term is left.
  const QString longName(790, u'n');
  // The course line alone has 15 + 790 + 1 = 806 characters and can never fit. The three terms are
  // gone before it is dropped, and they are not put back although there would be room again.
  EXPECT_EQ(LectureVocab::buildPrompt(english, longName, QStringLiteral("ctx"), numberedTerms(3, 5)),
            QStringLiteral("ctx"));

  // Last, only the newest 800 characters of the context remain (then trimmed).
  const QString context = QString(200, u'o') + QStringLiteral("  ") + QString(798, u'x');
  // The context has 200 + 2 + 798 = 1000 characters. Its last 800 begin with the two blanks, which
  // the trimming then removes, so 798 remain.
  EXPECT_EQ(LectureVocab::buildPrompt(english, QStringLiteral("Signals"), context, numberedTerms(5, 6)),
            QString(798, u'x'));
  EXPECT_EQ(LectureVocab::buildPrompt(english, std::nullopt, QString(1000, u'c'), {}), QString(800, u'c'));

  // Exactly 800 characters is within the limit.
  const QString exact(800, u'e');
  EXPECT_EQ(LectureVocab::buildPrompt(english, std::nullopt, exact, {}), exact);
}

// Restores the AI-output locale after a test that sets it.
class BuildPromptByCodeTest : public ::testing::Test {
 protected:
  // Runs after failed expectations too, so the locale set by a test does not leak into the ones
  // that follow.
  void TearDown() override { setCurrentAiOutputLocale(aiOutputLocale_); }

 private:
  // gtest builds a new fixture object for each test, so this initializer stores the locale before
  // the test body changes it. It is optional because no locale may have been set.
  std::optional<AppLocale> aiOutputLocale_ = currentAiOutputLocale();
};

TEST_F(BuildPromptByCodeTest, CodeOfNoLanguageTakesTheCurrentTable) {
  setCurrentAiOutputLocale(AppLocale(QStringLiteral("de")));
  // An unknown code and a missing one both fall back to the current AI-output locale, German here,
  // while a known code takes precedence over it.
  EXPECT_EQ(LectureVocab::buildPrompt(QStringLiteral("X"), QStringLiteral("xx-YY"), QString(), {}),
            QStringLiteral("Dieser Kurs ist X."));
  EXPECT_EQ(LectureVocab::buildPrompt(QStringLiteral("X"), std::nullopt, QString(), {}), QStringLiteral("Dieser Kurs ist X."));
  EXPECT_EQ(LectureVocab::buildPrompt(QStringLiteral("X"), QStringLiteral("en"), QString(), {}),
            QStringLiteral("This course is X."));
}

class LoadLectureVocabTest : public test_support::TempDirTest {
 protected:
  // The QFile goes out of scope on return, which flushes and closes it, so the bytes are on disk
  // before the code under test reads them.
  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = tempPath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  static CourseVocabReader readerOf(CourseVocabSource source) {
    // Only course 7 is known; other ids get an empty source, like a course without a row. The
    // coroutine uses the captured source inside the lambda object and not a copy in its own frame,
    // so the lambda must live as long as the coroutine runs.
    return [source](qint64 courseId) -> QCoro::Task<CourseVocabSource> {
      if (courseId != 7) co_return CourseVocabSource{};
      co_return source;
    };
  }

  struct Loaded {
    // Tells a callback that brought no name and no terms from one that was never made.
    bool called = false;
    std::optional<QString> name;
    QStringList terms;
  };

  // The callback shares ownership of the record, so it stays valid even if the task finishes after
  // the test has let go of it.
  LectureVocabCallback recordInto(std::shared_ptr<Loaded> loaded) {
    return [loaded](std::optional<QString> name, QStringList terms) {
      loaded->called = true;
      loaded->name = std::move(name);
      loaded->terms = std::move(terms);
    };
  }

  static QByteArray contentOf(const QString& path) {
    QFile file(path);
    // The marker keeps a file that does not exist apart from one that is empty, a difference the
    // test without materials depends on.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
};

TEST_F(LoadLectureVocabTest, WritesTheVocabularyBesideTheRecordingAndHandsItOver) {
  const QString notes = writeFile(QStringLiteral("notes.txt"), "Fourier Fourier Fourier Laplace");
  const QString recording = writeFile(QStringLiteral("lecture.wav"), "RIFF....WAVE");
  // A material without a stored copy is left out (its missing-file notice would add terms).
  const CourseVocabSource source{QStringLiteral(" Signals "),
                                 {{notes, QStringLiteral("Notes")}, {QString(), QStringLiteral("檔案不存在")}}};
  auto loaded = std::make_shared<Loaded>();

  // Started and not awaited, as the recording start does.
  { auto running = loadLectureVocab(recording, 7, readerOf(source), recordInto(loaded)); }
  // The task handle is already gone, so the flag set by the callback is the only sign that the
  // work is finished.
  ASSERT_TRUE(test_support::waitUntil([&] { return loaded->called; }));

  // Fourier occurs three times and leads. The others occur once and follow by key; Notes comes
  // from the material's title and Signals from the course name.
  const QStringList expected{QStringLiteral("Fourier"), QStringLiteral("Laplace"), QStringLiteral("Notes"),
                             QStringLiteral("Signals")};
  EXPECT_EQ(loaded->name, QStringLiteral("Signals"));
  EXPECT_EQ(loaded->terms, expected);
  // Signals appears twice: as the name in the first line, and again as a term.
  EXPECT_EQ(contentOf(tempPath(QStringLiteral("lecture_vocab.txt"))), QByteArray("Signals\nFourier\nLaplace\nNotes\nSignals\n"));
  EXPECT_EQ(contentOf(recording), QByteArray("RIFF....WAVE"));
}

TEST_F(LoadLectureVocabTest, CourseWithoutRowOrMaterialsGetsAnEmptyFile) {
  auto loaded = std::make_shared<Loaded>();
  const QString recording = tempPath(QStringLiteral("r.wav"));
  awaitTask(loadLectureVocab(recording, 99, readerOf({}), recordInto(loaded)));
  EXPECT_TRUE(loaded->called);
  EXPECT_EQ(loaded->name, std::nullopt);
  EXPECT_TRUE(loaded->terms.isEmpty());
  // With nothing to list, the file is still written, and the callback still runs.
  EXPECT_EQ(contentOf(tempPath(QStringLiteral("r_vocab.txt"))), QByteArray());
}

TEST_F(LoadLectureVocabTest, CourseWithoutMaterialsGetsTheTermsOfItsName) {
  auto loaded = std::make_shared<Loaded>();
  awaitTask(loadLectureVocab(std::nullopt, 7, readerOf({QStringLiteral("機器學習 Machine Learning"), {}}),
                             recordInto(loaded)));
  EXPECT_EQ(loaded->terms, (QStringList{QStringLiteral("Learning"), QStringLiteral("Machine"), QStringLiteral("機器學習")}));
  // Without a recording path there is no place for a file, so the terms reach the callback alone.
  EXPECT_TRUE(QDir(tempPath()).isEmpty());
}

TEST_F(LoadLectureVocabTest, RecordingPathWithoutWavWritesNoFile) {
  const QString recording = writeFile(QStringLiteral("lecture.m4a"), "audio");
  auto loaded = std::make_shared<Loaded>();
  awaitTask(loadLectureVocab(recording, 7, readerOf({QStringLiteral("Signals"), {}}), recordInto(loaded)));
  EXPECT_TRUE(loaded->called);
  // The missing file does not hold back the callback: writing is skipped for this path, not
  // treated as a failure.
  EXPECT_EQ(QDir(tempPath()).entryList(QDir::Files), QStringList{QStringLiteral("lecture.m4a")});
  EXPECT_EQ(contentOf(recording), QByteArray("audio"));
}

TEST_F(LoadLectureVocabTest, FailuresEndSilently) {
  auto loaded = std::make_shared<Loaded>();
  const CourseVocabReader failing = [](qint64) -> QCoro::Task<CourseVocabSource> {
    throw std::runtime_error("database is closed");
    // Not reached, but the co_return is what makes this lambda a coroutine. Without it the
    // exception would leave the call itself and would not be carried by the task.
    co_return CourseVocabSource{};
  };
  EXPECT_NO_THROW(awaitTask(loadLectureVocab(tempPath(QStringLiteral("r.wav")), 7, failing, recordInto(loaded))));
  EXPECT_FALSE(loaded->called);

  // The file cannot be written: the failure comes before the callback, which is then not called.
  EXPECT_NO_THROW(awaitTask(loadLectureVocab(tempPath(QStringLiteral("no/such/folder/r.wav")), 7,
                                             readerOf({QStringLiteral("Signals"), {}}), recordInto(loaded))));
  EXPECT_FALSE(loaded->called);

  // An exception thrown by the callback is swallowed like one from the reader or from writing the
  // file.
  const LectureVocabCallback throwing = [](std::optional<QString>, QStringList) {
    throw std::runtime_error("speech provider gone");
  };
  EXPECT_NO_THROW(awaitTask(loadLectureVocab(std::nullopt, 7, readerOf({}), throwing)));
}

}  // namespace
