// Simplified-to-Traditional conversion: the dictionary format, greedy longest match per section, the
// one-time load, and the generated asset against Debian's own OpenCC tool.

#include "services/speech/s2tw_converter.h"

#include "support/await.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Decides which section an entry "k<TAB>m" landed in: these sections follow it, so "k" converts to "v"
// when the entry is in S (S: k->m, P: m->p, V: p->v), to "w" when in P (V: m->w), to "m" when in V.
constexpr char16_t kProbeSections[] = u"\n#P\nm\tp\n#V\np\tv\nm\tw\n";
// Puts the text under test after one entry in every section, so it starts with the current section V.
constexpr char16_t kLeadingSections[] = u"#S\nx\ty\n#P\nx\ty\n#V\nx\ty\n";

// The dictionary is the whole text handed to parse, line ends and section lines included. UTF-16
// strings let a case hold a lone surrogate, which UTF-8 has no valid form for.
struct ConvertCase {
  const char* name;
  std::u16string dictionary;
  std::u16string input;
  std::u16string expected;
};

// GoogleTest prints the parameter of a failing case through this operator; without it the output
// would be a dump of the object's bytes.
std::ostream& operator<<(std::ostream& out, const ConvertCase& c) { return out << c.name; }

class S2twConvert : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(S2twConvert, AppliesTheSectionsByLongestMatch) {
  const ConvertCase& c = GetParam();
  const S2twConverter converter = S2twConverter::parse(QString::fromStdU16String(c.dictionary));
  EXPECT_EQ(converter.convert(QString::fromStdU16String(c.input)), QString::fromStdU16String(c.expected));
}

// Both keys begin with the same character, so a match that took the first or shortest key would
// turn 头发 into 頭 followed by an unconverted 发. There is no section line, so the entries go to the
// section where a dictionary starts.
const std::u16string kHead = u"头\t頭\n头发\t頭髮\n";

// In MatchesDoNotOverlap the text 头头发头 is cut as 头, 头发, 头: the long key fails at the first
// position because 头 follows, not 发. KeyOutsideBasicPlane works alike: three equal characters
// stand before 面, so the long key, which wants only two, fits from the second one on, and the
// first is converted by the short key. In SectionsChained each section reads the output of the one
// before it: 软件 becomes 軟件, then 軟體, then 軟体.
INSTANTIATE_TEST_SUITE_P(
    Cases, S2twConvert,
    ::testing::Values(
        ConvertCase{"EmptyText", kHead, u"", u""},
        ConvertCase{"LongerKeyWins", kHead, u"头发", u"頭髮"},
        ConvertCase{"ShortKeyAlone", kHead, u"头", u"頭"},
        ConvertCase{"MatchesDoNotOverlap", kHead, u"头头发头", u"頭頭髮頭"},
        ConvertCase{"UnknownCharactersCopied", kHead, u"a头b", u"a頭b"},
        // U+20000 has no key: its two code units are copied one after the other.
        ConvertCase{"OutsideBasicPlaneCopied", kHead, u"\U00020000头\U00020000", u"\U00020000頭\U00020000"},
        ConvertCase{"KeyOutsideBasicPlane", u"\U00030EDE\t\U00030EDD\n\U00030EDE\U00030EDE面\tX\n",
                    u"\U00030EDE\U00030EDE\U00030EDE面", u"\U00030EDDX"},
        ConvertCase{"LoneSurrogateCopied", kHead, u"\xD840头", u"\xD840頭"},
        ConvertCase{"CrLfKeepsCarriageReturnInValue", u"头\t頭\r\n发\t發\r\n", u"头发", u"頭\r發\r"},
        ConvertCase{"NoFinalLineFeed", u"头\t頭", u"头", u"頭"},
        ConvertCase{"ValueKeepsFurtherTabs", u"k\ta\tb\n", u"k", u"a\tb"},
        ConvertCase{"EmptyValueDeletes", u"k\t\n", u"akb", u"ab"},
        ConvertCase{"LaterEntryReplaces", u"k\tx\nk\ty\n", u"k", u"y"},
        ConvertCase{"SectionDoesNotRematchItsOutput", u"a\tb\nb\tc\n", u"a", u"b"},
        ConvertCase{"LineWithoutTabIgnored", u"头 頭\n", u"头", u"头"},
        // A line beginning with a tab has an empty key and is ignored, later tabs notwithstanding.
        ConvertCase{"EmptyKeyIgnored", u"\tx\n\ta\tb\n", u"\ta", u"\ta"},
        ConvertCase{"SectionsChained", u"#S\n软件\t軟件\n#P\n軟件\t軟體\n#V\n體\t体\n", u"软件", u"軟体"},
        ConvertCase{"StartsInS", u"k\tm" + std::u16string(kProbeSections), u"k", u"v"},
        ConvertCase{"SwitchToP", std::u16string(kLeadingSections) + u"#P\nk\tm" + kProbeSections, u"k", u"w"},
        ConvertCase{"SwitchToV", u"#V\nk\tm" + std::u16string(kProbeSections), u"k", u"m"},
        ConvertCase{"SwitchBackToS", std::u16string(kLeadingSections) + u"#S\nk\tm" + kProbeSections, u"k", u"v"},
        ConvertCase{"UnknownSectionKeepsCurrent",
                    std::u16string(kLeadingSections) + u"#P\n#Z\nk\tm" + kProbeSections, u"k", u"w"},
        ConvertCase{"ThreeCharacterSectionLineIgnored", u"#PV\nk\tm" + std::u16string(kProbeSections), u"k",
                    u"v"},
        ConvertCase{"SectionLineWithCarriageReturnIgnored", u"#P\r\nk\tm" + std::u16string(kProbeSections),
                    u"k", u"v"},
        ConvertCase{"LongerHashLineIsAnEntry", u"#P\t值\n", u"#P", u"值"}),
    [](const auto& info) { return std::string(info.param.name); });

// The entry with 65 units is listed last, so neither the first nor the last entry in the file may
// win by its place; length alone decides.
TEST(S2twConvert, KeysLongerThanSixtyFourUnitsStillMatchLongestFirst) {
  const QString longKey(70, u'a');
  const S2twConverter converter =
      S2twConverter::parse(QStringLiteral("a\tb\n") + longKey + QStringLiteral("\tL\n") + QString(65, u'a') + QStringLiteral("\tM\n"));
  // Of 71 units the 70-unit key takes all but one, and the last falls to the one-unit key: "L" and
  // "b".
  EXPECT_EQ(converter.convert(QString(71, u'a')), QStringLiteral("Lb"));
  // 69 units are too few for the 70-unit key, so the 65-unit key matches and four single units
  // remain: "M" and "bbbb".
  EXPECT_EQ(converter.convert(QString(69, u'a')), QStringLiteral("Mbbbb"));
  EXPECT_EQ(converter.convert(QString(3, u'a')), QStringLiteral("bbb"));
}

class S2twLoad : public test_support::TempDirTest {
 protected:
  // A failed assertion leaves only this helper, not the test that called it. The file is closed
  // when the QFile goes out of scope, so the bytes are written out before a loader opens it.
  void write(const QString& name, const QByteArray& bytes) {
    QFile file(tempPath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
};

TEST_F(S2twLoad, EveryCallerGetsTheOneResultAndTheFileIsReadOnce) {
  write(QStringLiteral("dict.txt"), QStringLiteral("头\t頭\r\n头发\t頭髮\r\n").toUtf8());
  S2twConverterLoader loader(tempPath(QStringLiteral("dict.txt")));
  // Both loads are requested before either is awaited, so the second request does not depend on
  // the first having been collected.
  auto first = loader.load();
  auto second = loader.load();
  const auto a = test_support::awaitTask(std::move(first));
  const auto b = test_support::awaitTask(std::move(second));
  ASSERT_NE(a, nullptr);
  // This compares the handles and not the contents: both callers must hold the same converter.
  EXPECT_EQ(a, b);
  // The dictionary has CR LF line ends and lines are cut at the line feed, so each value carries
  // its carriage return into the output.
  EXPECT_EQ(a->convert(u"头发头"), QStringLiteral("頭髮\r頭\r"));

  // With the file gone a second read could not succeed, so getting the same converter again shows
  // that the loader kept it.
  ASSERT_TRUE(QFile::remove(tempPath(QStringLiteral("dict.txt"))));
  EXPECT_EQ(test_support::awaitTask(loader.load()), a);
}

TEST_F(S2twLoad, AMissingFileFailsEveryLoadOfTheRun) {
  S2twConverterLoader loader(tempPath(QStringLiteral("missing.txt")));
  EXPECT_THROW(test_support::awaitTask(loader.load()), S2twLoadError);
  // The file is now present and well formed, yet the second load must still throw: a loader keeps
  // its failure just as it keeps its result.
  write(QStringLiteral("missing.txt"), QByteArrayLiteral("a\tb\n"));
  EXPECT_THROW(test_support::awaitTask(loader.load()), S2twLoadError);
}

TEST_F(S2twLoad, AFolderInPlaceOfTheFileFails) {
  // The folder takes the very name the loader will open, so the path exists but has no bytes to
  // read.
  ASSERT_TRUE(QDir().mkpath(tempPath(QStringLiteral("dict.txt"))));
  S2twConverterLoader loader(tempPath(QStringLiteral("dict.txt")));
  EXPECT_THROW(test_support::awaitTask(loader.load()), S2twLoadError);
}

// The asset generated by the build from Debian's OpenCC dictionaries.
class S2twAsset : public ::testing::Test {
 protected:
  static std::shared_ptr<const S2twConverter> converter() {
    return test_support::awaitTask(S2twConverter::load());
  }
};

TEST_F(S2twAsset, LoadsOnceForTheRun) {
  // The class name is needed here: a bare converter() would mean the local variable being
  // declared, which hides the function.
  const auto converter = S2twAsset::converter();
  ASSERT_NE(converter, nullptr);
  EXPECT_EQ(S2twAsset::converter(), converter);
}

TEST_F(S2twAsset, ConvertsCharactersAndPhrases) {
  const auto converter = S2twAsset::converter();
  EXPECT_EQ(converter->convert(u"头发"), QStringLiteral("頭髮"));
  EXPECT_EQ(converter->convert(u"发"), QStringLiteral("發"));
  EXPECT_EQ(converter->convert(u"软件"), QStringLiteral("軟體"));      // phrase of Taiwan
  EXPECT_EQ(converter->convert(u"为什么"), QStringLiteral("為什麼"));  // variant of Taiwan
}

TEST_F(S2twAsset, MatchesTheOpenccTool) {
  const QString opencc = QStandardPaths::findExecutable(QStringLiteral("opencc"));
  // The skip returns from the test, so machines without the tool do not fail.
  if (opencc.isEmpty()) GTEST_SKIP() << "opencc is not installed";
  const QString paragraph = QStringLiteral(
      "今天的讲座从计算机网络的发展历史开始。老师说，早期的软件开发者需要自己编写驱动程序，"
      "而现在我们可以直接使用操作系统提供的接口。接着他介绍了数据库的索引和事务，"
      "并且用鼠标在屏幕上画了一个示意图。下课前，他布置了作业：每个人要在下周一之前提交一份报告，"
      "说明头发为什么会变白，以及这个问题和营养有什么关系。");
  QProcess process;
  process.start(opencc, {QStringLiteral("-c"), QStringLiteral("s2twp.json")});
  ASSERT_TRUE(process.waitForStarted());
  process.write(paragraph.toUtf8());
  // The tool reads its input to the end, so the channel must be closed or it would go on waiting
  // for more text.
  process.closeWriteChannel();
  ASSERT_TRUE(process.waitForFinished(20000));
  ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  // Trimming drops a line feed the tool may put after the text; the paragraph itself neither
  // begins nor ends with white space.
  const QString expected = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  ASSERT_FALSE(expected.isEmpty());
  // If the tool returned its input unchanged, a converter that does nothing would pass the
  // comparison below.
  ASSERT_NE(expected, paragraph);
  EXPECT_EQ(S2twAsset::converter()->convert(paragraph), expected);
}

}  // namespace
