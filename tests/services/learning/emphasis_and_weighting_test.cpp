// The term extractor, the clearing of a lecture's marks and the quiz weights, over a real database file.

#include "services/learning/emphasis_service.h"
#include "services/learning/quiz_weighting.h"

#include "support/temp_database.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <optional>

using test_support::awaitTask;

namespace {

TEST(EmphasisTerms, ExtractsIdeographPairsThenTriplesThenLongAsciiWords) {
  const struct {
    QString text;
    QStringList terms;
  } cases[] = {
      {QStringLiteral("機器學習"),
       {QStringLiteral("機器"), QStringLiteral("器學"), QStringLiteral("學習"), QStringLiteral("機器學"),
        QStringLiteral("器學習")}},
      {QStringLiteral("The Neural network, the NEURAL net"), {QStringLiteral("neural"), QStringLiteral("network")}},
      // Latin words come after every CJK term, whatever their place in the text; single ideographs and
      // digits give nothing; a repeated pair collapses.
      {QStringLiteral("Gradient 梯度 x 山 1234 哈哈哈"),
       {QStringLiteral("梯度"), QStringLiteral("哈哈"), QStringLiteral("哈哈哈"), QStringLiteral("gradient")}},
      // Letters outside ASCII end a word.
      {QStringLiteral("naïveté über straße"), {QStringLiteral("stra")}},
      {QStringLiteral("abc 42 é 山 ---"), {}},
      {QString(), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(EmphasisService::extractTerms(c.text), c.terms) << c.text.toStdString();
}

class QuizWeightingTest : public test_support::TempDatabaseTest {
 protected:
  void SetUp() override {
    TempDatabaseTest::SetUp();
    db_ = openDatabase();
  }

  qint64 addNode(qint64 courseId, std::optional<qint64> parentId, const QString& title,
                 std::optional<qint64> sourceSegmentId = std::nullopt, const QString& status = QStringLiteral("suggested")) {
    KnowledgeNodesCompanion::InsertOptions options;
    options.parentId = parentId;
    options.status = status;
    options.sourceSegmentId = sourceSegmentId;
    return awaitTask(db_->knowledgeNodes().insert(KnowledgeNodesCompanion::insert(courseId, title, options)));
  }
  qint64 addSegment(qint64 recordingId, const QString& text) {
    return awaitTask(db_->transcriptSegments().insert(TranscriptSegmentsCompanion::insert(recordingId, 0, text)));
  }
  void addMark(qint64 recordingId, qint64 segmentId, const QString& reason = QStringLiteral("keyword")) {
    awaitTask(db_->emphasisMarks().insert(EmphasisMarksCompanion::insert(recordingId, segmentId, reason)));
  }
  void link(qint64 recordingId, qint64 courseId) {
    awaitTask(db_->lectureCourses().insert(LectureCoursesCompanion::insert(recordingId, courseId)));
  }

  std::shared_ptr<AppDatabase> db_;
};

TEST_F(QuizWeightingTest, WeighsMarksOnTheSourceSegmentAndTermHitsInTheCourseTranscripts) {
  constexpr qint64 course = 1;
  constexpr qint64 lectureA = 10;
  constexpr qint64 lectureB = 11;
  constexpr qint64 elsewhere = 12;
  link(lectureA, course);
  link(lectureB, course);
  link(elsewhere, 2);
  const qint64 stressed = addSegment(lectureA, QStringLiteral("Today: entropy."));
  addSegment(lectureA, QStringLiteral("ENTROPY grows; entropy never shrinks"));
  addSegment(lectureB, QStringLiteral("哈哈哈 and entropy"));
  addSegment(elsewhere, QStringLiteral("entropy entropy entropy 哈哈"));
  addMark(lectureA, stressed);
  addMark(lectureA, stressed, QStringLiteral("repeat"));
  addMark(elsewhere, stressed);  // another course's recording: not counted

  const qint64 root = addNode(course, std::nullopt, QStringLiteral("Entropy"));
  const qint64 entropy = addNode(course, root, QStringLiteral("Entropy"));                            // 4 hits, no marks
  const qint64 stressedNode = addNode(course, root, QStringLiteral("Second law"), stressed);          // 0 hits, 2 marks
  const qint64 laugh = addNode(course, root, QStringLiteral("哈哈"), std::nullopt, QStringLiteral("linked"));  // 1 hit
  const qint64 both = addNode(course, root, QStringLiteral("Entropy"), stressed);                     // (2+1)(4+1)
  const qint64 unmarkedSource = addNode(course, root, QStringLiteral("Heat"), 999);

  const QMap<qint64, double> weights = awaitTask(QuizWeighting(db_).scoresForCourse(course));
  const QMap<qint64, double> expected = {
      {entropy, 5.0}, {stressedNode, 3.0}, {laugh, 2.0}, {both, 15.0}, {unmarkedSource, 1.0}};
  EXPECT_EQ(weights, expected);
}

TEST_F(QuizWeightingTest, ThreeOccurrencesWithoutMarksWeighFour) {
  link(5, 3);
  addSegment(5, QStringLiteral("Photosynthesis, photosynthesis"));
  addSegment(5, QStringLiteral("again PHOTOSYNTHESIS"));
  const qint64 root = addNode(3, std::nullopt, QStringLiteral("Plants"));
  const qint64 node = addNode(3, root, QStringLiteral("photosynthesis"));
  EXPECT_EQ(awaitTask(QuizWeighting(db_).scoresForCourse(3)), (QMap<qint64, double>{{node, 4.0}}));
}

// The hits of a term: non-overlapping occurrences anywhere in the lower-cased transcripts, also inside
// longer words; letters outside ASCII end a title's word but lower-case like any other letter in the
// transcripts (the Kelvin sign to "k", a dotted capital I to "i" and a combining dot, so "kali" is in
// "KAL\u0130TE").
TEST_F(QuizWeightingTest, HitsCountCaseFoldedNonOverlappingOccurrencesOfEveryTerm) {
  constexpr qint64 course = 7;
  link(70, course);
  link(71, course);
  link(72, 8);
  const struct {
    qint64 recording;
    QString text;
  } segments[] = {
      {70, QStringLiteral("ENTROPY, Entropy and negentropy; entropyentropy")},
      {70, QStringLiteral("梯度下降法：梯度、梯度下降")},
      {71, QStringLiteral("الانتروبيا تزداد entropy دائما")},
      {71, QStringLiteral("Éntropie, entropé et ENTROPÉ")},
      {71, QStringLiteral("\u212Aelvin and KELVIN, but not \u0130ntegral")},
      {71, QStringLiteral("integral integral")},
      {71, QStringLiteral("KAL\u0130TE and kalite")},  // "kali\u0307te": the dotted I lowers to "i" and a dot
      {70, QStringLiteral("aaaaaaaaa")},
      {70, QStringLiteral("哈哈哈哈哈")},
      {72, QStringLiteral("entropy momentum kelvin integral 哈哈")},  // another course's lecture
  };
  for (const auto& segment : segments) addSegment(segment.recording, segment.text);
  const qint64 stressed = addSegment(70, QStringLiteral("momentum ").repeated(50));
  addMark(70, stressed);

  const qint64 root = addNode(course, std::nullopt, QStringLiteral("Course"));
  const struct {
    QString title;
    std::optional<qint64> source;
    double weight;
  } nodes[] = {
      {QStringLiteral("Entropy"), std::nullopt, 1 + 6},                  // 5 + 1
      {QStringLiteral("Entropy negentropy"), std::nullopt, 1 + 6 + 1},  // each term counts on its own
      {QStringLiteral("Entropé"), std::nullopt, 1 + 8},                  // "entrop": 5 + 1 + 2
      {QStringLiteral("梯度下降"), std::nullopt, 1 + 3 + 2 + 2 + 2 + 2},  // 梯度 度下 下降 梯度下 度下降
      {QStringLiteral("Kelvin"), std::nullopt, 1 + 2},
      {QStringLiteral("\u0130ntegral"), std::nullopt, 1 + 3},            // "ntegral", in "i\u0307ntegral" too
      {QStringLiteral("Integral"), std::nullopt, 1 + 2},
      {QStringLiteral("Kali"), std::nullopt, 1 + 2},
      {QStringLiteral("AAAA"), std::nullopt, 1 + 2},                     // nine a's hold two
      {QStringLiteral("哈哈哈"), std::nullopt, 1 + 2 + 1},                 // 哈哈 twice, 哈哈哈 once in five
      {QStringLiteral("Momentum"), stressed, (1 + 1) * (1 + 50)},
      {QStringLiteral("الانتروبيا"), std::nullopt, 1},                     // no terms
  };
  QMap<qint64, double> expected;
  for (const auto& node : nodes) expected.insert(addNode(course, root, node.title, node.source), node.weight);

  EXPECT_EQ(awaitTask(QuizWeighting(db_).scoresForCourse(course)), expected);
}

TEST_F(QuizWeightingTest, CoursesWithoutParentsOrLinks) {
  // Nodes without a parent only: no weights.
  addNode(1, std::nullopt, QStringLiteral("Root"));
  EXPECT_TRUE(awaitTask(QuizWeighting(db_).scoresForCourse(1)).isEmpty());

  // Nodes but no lecture links: 1.0 for every node with a parent, even with transcripts elsewhere.
  addSegment(40, QStringLiteral("momentum momentum"));
  link(40, 9);
  const qint64 root = addNode(2, std::nullopt, QStringLiteral("Mechanics"));
  const qint64 a = addNode(2, root, QStringLiteral("Momentum"));
  const qint64 b = addNode(2, a, QStringLiteral("Impulse"));
  EXPECT_EQ(awaitTask(QuizWeighting(db_).scoresForCourse(2)), (QMap<qint64, double>{{a, 1.0}, {b, 1.0}}));
}

TEST_F(QuizWeightingTest, AnalyzeLectureClearsOnlyThatLecturesMarks) {
  addMark(1, 100);
  addMark(1, 101, QStringLiteral("repeat"));
  addMark(2, 200);
  EmphasisService service(db_);
  EXPECT_EQ(awaitTask(service.analyzeLecture(1)), 0);
  const std::vector<EmphasisMark> left = awaitTask(db_->emphasisMarks().select());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.front().recordingId(), 2);
}

}  // namespace
