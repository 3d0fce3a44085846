// The course hub's data: preview generation with a scripted model behind the real AI tasks, the course's
// excerpts and the hub's providers, on a real database in a temporary data root.

#include "features/courses/providers/course_hub_providers.h"
#include "l10n/l10n.h"
#include "platform/platform_providers.h"
#include "services/ai/ai_chat_exception.h"
#include "services/ai/ai_settings_store.h"
#include "services/ai/ai_task_providers.h"
#include "services/ai/json_format_error.h"

#include "course_fixture.h"

#include "support/in_memory_preference_store.h"
#include "support/in_memory_secure_store.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using test_support::awaitTask;
using test_support::rowCount;

namespace {

// A model that answers every prompt with the next scripted reply and keeps the prompts.
class ScriptedCompletion final : public AiCompletion {
 public:
  // Records the prompt before answering, so a test can count the calls even when a reply is
  // useless. Once the script has run out the answer is an empty string, because takeFirst needs a
  // non-empty list.
  QCoro::Task<QString> complete(QString prompt, bool) override {
    prompts << prompt;
    co_return replies.isEmpty() ? QString() : replies.takeFirst();
  }
  QCoro::Task<QString> generateImage(QString) override { co_return QString(); }

  QStringList replies;
  QStringList prompts;
};

const QString kPreviewReply = QStringLiteral(
    R"({"overview":"An overview","modules":[{"title":"Unit","prep":"Read"}],"prep_points":["p"],"keywords":["k"]})");

// Each test runs the real hub actions and AI tasks on the base fixture's database. The model and
// the two stores behind the settings are replaced, so a reply is queued on `completion_` first and
// the action is called after it.
class CourseHubTest : public test_support::CourseDataTest {
 protected:
  void SetUp() override {
    CourseDataTest::SetUp();
    // Has to exist before the container is made: the override below takes a copy of this pointer.
    // Both then share one object, so replies queued later in a test still reach the tasks.
    completion_ = std::make_shared<ScriptedCompletion>();
    makeContainer({
        aiCompletionProvider.overrideWithValue(std::shared_ptr<AiCompletion>(completion_)),
        preferenceStoreProvider.overrideWithValue(std::make_shared<test_support::InMemoryPreferenceStore>()),
        secureStoreProvider.overrideWithValue(std::make_shared<test_support::InMemorySecureStore>()),
    });
  }

  CourseHubActions& hub() { return *container_->read(courseHubActionsProvider); }

  // Goes through the real settings store, so the next generatePreview picks the name up and writes
  // it into the row's model column, where the tests look for it.
  void setModel(const QString& model) {
    awaitTask(container_->read(aiSettingsStoreProvider)->saveVendorModel(AiVendor::openai, model));
  }

  // Reads the table directly instead of asking coursePreviewProvider, so that a test can hold the
  // provider's answer against what is really stored. Yields nothing for a course without a row.
  std::optional<CoursePreview> storedPreview(qint64 courseId) {
    const CoursePreviewsTable& previews = database_->coursePreviews();
    return awaitTask(previews.getSingleOrNull(SelectQuery(previews.courseId.equals(courseId))));
  }

  std::shared_ptr<ScriptedCompletion> completion_;
};

TEST_F(CourseHubTest, GeneratePreviewStoresOneRowPerCourseAndReplacesItOnTheNextCall) {
  const qint64 course = addCourse(QStringLiteral("Physics"));
  setModel(QStringLiteral("model-one"));
  completion_->replies << kPreviewReply;
  awaitTask(hub().generatePreview(course));

  // Without professor and syllabus the prompt works from the course name alone.
  ASSERT_EQ(completion_->prompts.size(), 1);
  EXPECT_TRUE(completion_->prompts.at(0).contains(QStringLiteral("Physics")));
  const std::optional<CoursePreview> first = storedPreview(course);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->model(), QStringLiteral("model-one"));
  const CoursePreviewResult stored =
      CoursePreviewResult::fromJson(nlohmann::ordered_json::parse(first->previewJson().toStdString()));
  EXPECT_EQ(stored.overview, QStringLiteral("An overview"));
  EXPECT_EQ(stored.prepPoints, QStringList{QStringLiteral("p")});
  // The provider has to hand out the very row that the table holds. It is asked again after the
  // second generation, where an outdated answer would differ from `second`.
  EXPECT_EQ(awaitTask(container_->future(coursePreviewProvider(course))), first);

  // Age the stored row so that the second time is visibly later.
  awaitTask(database_->customStatement(QStringLiteral("UPDATE course_previews SET updated_at = 1000")));
  setModel(QStringLiteral("model-two"));
  // Both lists are empty and the keywords are absent, yet this is stored: an overview alone is
  // enough for a preview. The failure test below shows the opposite case, with keywords alone.
  completion_->replies << QStringLiteral(R"({"overview":"Second","prep_points":[],"modules":[]})");
  awaitTask(hub().generatePreview(course));

  const std::optional<CoursePreview> second = storedPreview(course);
  ASSERT_TRUE(second);
  // The id outlives the second generation, so whoever holds it still finds the course's preview,
  // while model, text and time are new.
  EXPECT_EQ(second->id(), first->id());
  EXPECT_EQ(second->courseId(), course);
  EXPECT_EQ(second->model(), QStringLiteral("model-two"));
  EXPECT_TRUE(second->previewJson().contains(QStringLiteral("Second")));
  // The stored time is in whole seconds, and two quick calls could fall into the same one. Against
  // the aged value of 1000 a rewritten time is clearly greater.
  EXPECT_GT(second->updatedAt().toSecsSinceEpoch(), 1000);
  EXPECT_EQ(rowCount(*database_, QStringLiteral("course_previews")), 1);
  EXPECT_EQ(awaitTask(container_->future(coursePreviewProvider(course))), second);
}

TEST_F(CourseHubTest, GeneratePreviewFailuresStoreNothing) {
  const qint64 course = addCourse(QStringLiteral("Physics"));
  completion_->replies << kPreviewReply;
  awaitTask(hub().generatePreview(course));
  const std::optional<CoursePreview> before = storedPreview(course);

  // An empty preview: aiNoPreview, and the old one stays.
  completion_->replies << QStringLiteral(R"({"keywords":["only"]})");
  // A plain try block, as the message is checked and not just the type. Without the ADD_FAILURE a
  // call that returns normally would pass unnoticed; an exception of another type leaves the test
  // and fails it.
  try {
    awaitTask(hub().generatePreview(course));
    ADD_FAILURE() << "an empty preview was stored";
  } catch (const AiChatException& error) {
    EXPECT_EQ(error.message(), l10n::tr().aiNoPreview());
  }
  EXPECT_EQ(storedPreview(course), before);

  // A course that does not exist fails before the model is asked.
  const qsizetype asked = completion_->prompts.size();
  // The test adds a single course, so its id plus 100 belongs to none. The prompt count taken just
  // before shows that the lookup fails ahead of the model call.
  EXPECT_THROW(awaitTask(hub().generatePreview(course + 100)), AppError);
  EXPECT_EQ(completion_->prompts.size(), asked);
  EXPECT_FALSE(storedPreview(course + 100));
}

TEST_F(CourseHubTest, ExcerptsAndKeyPointsOfSummaries) {
  struct Case {
    const char* name;
    std::vector<QString> summaries;  // one lecture each
    QStringList expectedExcerpts;
    // The two readers differ in strictness. With `["a", 7, "b"]` the excerpts drop the 7 and keep
    // the rest, while the key points fail as a whole with JsonFormatError. Source ids given as a
    // string do the same.
    bool keyPointsFail;
    std::vector<std::pair<QString, QList<qint64>>> expectedKeyPoints;  // text, source ids
  };
  // In the first case " Over " becomes "Over" and the blank key point vanishes after trimming.
  // Source ids are cut towards zero, so 30.9 gives 30 and -2.5 gives -2, and both points carry the
  // summary's whole id list. In the third case an overview of 5 costs the excerpts that summary's
  // "lost" as well, whereas the key points still return it.
  const std::vector<Case> cases{
      {"overview and key points trimmed",
       {R"({"overview":" Over ","key_points":[" a ","  ","b"],"source_segment_ids":[3, 30.9, -2.5]})"},
       {"Over", "a", "b"},
       false,
       {{"a", {3, 30, -2}}, {"b", {3, 30, -2}}}},
      {"number among key points",
       {R"({"overview":"","key_points":["a", 7, "b"]})"},
       {"a", "b"},
       true,
       {}},
      {"unreadable and wrongly typed summaries skipped",
       {"not json", R"(["a list"])", R"({"overview":5,"key_points":["lost"]})", R"({"key_points":["kept"]})"},
       {"kept"},
       false,
       {{"lost", {}}, {"kept", {}}}},
      {"source ids not a list", {R"({"key_points":["a"],"source_segment_ids":"1"})"}, {"a"}, true, {}},
      {"absent keys", {R"({"overview":"only"})"}, {"only"}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A course of its own for each case keeps the summaries of earlier cases out of the results,
    // since they all share one database.
    const qint64 course = addCourse(QString::fromLatin1(c.name));
    for (const QString& json : c.summaries) {
      const qint64 recording = addRecording(QStringLiteral("L"), 0);
      link(recording, course);
      addSummary(recording, json);
    }
    EXPECT_EQ(awaitTask(hub()._excerpts(course)), c.expectedExcerpts);
    // Holds in all the cases, including those whose key points fail, so the check for material
    // must not depend on courseKeyPointsProvider succeeding.
    EXPECT_TRUE(awaitTask(container_->future(courseHasDomainMaterialProvider(course))));
    if (c.keyPointsFail) {
      EXPECT_THROW(awaitTask(container_->future(courseKeyPointsProvider(course))), JsonFormatError);
    } else {
      const std::vector<CourseKeyPointRow> points = awaitTask(container_->future(courseKeyPointsProvider(course)));
      // Stops here on a mismatch, because the loop below uses the index of one list on the other.
      ASSERT_EQ(points.size(), c.expectedKeyPoints.size());
      for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points.at(i).text, c.expectedKeyPoints.at(i).first);
        EXPECT_EQ(points.at(i).sourceSegmentIds, c.expectedKeyPoints.at(i).second);
        EXPECT_EQ(points.at(i).lectureTitle, QStringLiteral("L"));
      }
    }
  }
}

TEST_F(CourseHubTest, ExcerptsFallBackToTheFirstSegmentsByStartTime) {
  const qint64 course = addCourse(QStringLiteral("C"));
  const qint64 first = addRecording(QStringLiteral("one"), 0);
  const qint64 second = addRecording(QStringLiteral("two"), 1);
  link(first, course);
  link(second, course);
  // 45 segments across both lectures, interleaved by start time; one early one is blank.
  for (int i = 0; i < 45; ++i) {
    const QString text = i == 2 ? QStringLiteral("   ") : QStringLiteral(" s%1 ").arg(i);
    // Even numbers go to the first lecture and odd ones to the second, with start times 0, 10, 20
    // up to 440. Reading one lecture after the other would give s0, s2, s4 instead of the mixed
    // order.
    addSegment(i % 2 ? second : first, i * 10, text);
  }
  const QStringList excerpts = awaitTask(hub()._excerpts(course));
  // The 40 earliest segments are s0 to s39. The blank s2 is dropped after that cut and not
  // replaced by s40, which leaves 39 and moves s3 to index 2. Unlike summary texts, segments keep
  // their outer spaces.
  ASSERT_EQ(excerpts.size(), 39);
  EXPECT_EQ(excerpts.at(0), QStringLiteral(" s0 "));
  EXPECT_EQ(excerpts.at(2), QStringLiteral(" s3 "));
  EXPECT_EQ(excerpts.last(), QStringLiteral(" s39 "));
  EXPECT_TRUE(awaitTask(container_->future(courseHasTranscriptProvider(course))));

  const qint64 empty = addCourse(QStringLiteral("empty"));
  link(addRecording(QStringLiteral("silent"), 2), empty);
  EXPECT_TRUE(awaitTask(hub()._excerpts(empty)).isEmpty());
  EXPECT_FALSE(awaitTask(container_->future(courseHasDomainMaterialProvider(empty))));
  EXPECT_FALSE(awaitTask(container_->future(courseHasTranscriptProvider(empty))));
}

TEST_F(CourseHubTest, DeletedLectureCountsForExcerptsOnly) {
  const qint64 course = addCourse(QStringLiteral("C"));
  const qint64 gone = addRecording(QStringLiteral("merged source"), 0, /*deleted=*/true);
  link(gone, course);
  addSummary(gone, QStringLiteral(R"({"overview":"still read","key_points":["k"]})"));
  addSegment(gone, 0, QStringLiteral("text"));

  // The segment "text" is missing here because a usable summary rules out the fallback to
  // segments. The transcript and key point providers skip the deleted lecture, so the same rows
  // give them nothing.
  EXPECT_EQ(awaitTask(hub()._excerpts(course)), (QStringList{"still read", "k"}));
  EXPECT_FALSE(awaitTask(container_->future(courseHasTranscriptProvider(course))));
  EXPECT_TRUE(awaitTask(container_->future(courseKeyPointsProvider(course))).empty());
}

TEST_F(CourseHubTest, ArgumentsAndDomainsInTheirOrder) {
  const qint64 course = addCourse(QStringLiteral("C"));
  const qint64 other = addCourse(QStringLiteral("other"));
  // Inserted in exactly the reverse of the expected order, so rows returned as they were stored
  // would fail. The sort goes by kind, then domain, then rank: "a-1-2" comes before "a-2-1"
  // although its rank is higher.
  for (const auto& [kind, domain, rank] : std::vector<std::tuple<const char*, int, int>>{
           {"b", 1, 1}, {"a", 2, 1}, {"a", 1, 2}, {"a", 1, 1}}) {
    CourseArgumentsCompanion::InsertOptions options;
    options.domainId = std::optional<qint64>(domain);
    awaitTask(database_->courseArguments().insert(CourseArgumentsCompanion::insert(
        course, kind, rank, QStringLiteral("%1-%2-%3").arg(kind).arg(domain).arg(rank), at(0), std::move(options))));
  }
  // Kind "a" with rank 0 belongs to the other course. It must not turn up among this course's
  // titles, and the domain "x" with sort order 0 below does the same job for the domains.
  awaitTask(database_->courseArguments().insert(
      CourseArgumentsCompanion::insert(other, QStringLiteral("a"), 0, QStringLiteral("foreign"), at(0))));
  for (const auto& [name, order, owner] :
       std::vector<std::tuple<const char*, int, qint64>>{{"late", 2, course}, {"early", 1, course}, {"x", 0, other}}) {
    std::vector<SqlValue> args;
    args.emplace_back(owner);
    args.emplace_back(QString::fromLatin1(name));
    args.emplace_back(qint64(order));
    awaitTask(database_->customStatement(
        QStringLiteral("INSERT INTO course_domains (course_id, name, sort_order) VALUES (?, ?, ?)"), args));
  }

  QStringList titles;
  for (const CourseArgument& argument : awaitTask(container_->future(courseArgumentsProvider(course)))) {
    titles << argument.title();
  }
  EXPECT_EQ(titles, (QStringList{"a-1-1", "a-1-2", "a-2-1", "b-1-1"}));
  QStringList domains;
  for (const CourseDomain& domain : awaitTask(container_->future(courseDomainsProvider(course)))) {
    domains << domain.name();
  }
  EXPECT_EQ(domains, (QStringList{"early", "late"}));
  EXPECT_EQ(container_->read(courseHubBusyProvider(course)), std::nullopt);
}

}  // namespace
