// The teacher model over a real database file; suggestions come from the real AI tasks and gateway
// talking to a loopback fake of an OpenAI host.

#include "services/learning/professor_model_service.h"

#include "l10n/l10n.h"
#include "services/ai/ai_chat_exception.h"
#include "services/ai/ai_gateway.h"
#include "services/ai/ai_settings_store.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/in_memory_preference_store.h"
#include "support/in_memory_secure_store.h"
#include "support/temp_database.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;
using test_support::awaitTask;

namespace {

// Runs the teacher model end to end: rows go straight into a temporary database, the service turns
// them into course statistics, and refresh can add suggestions from a language model before it
// stores both as one JSON row per course. The AI side is real down to HTTP, where a loopback
// server plays back scripted replies, so a reply has to be enqueued before the call that consumes
// it. The service and the gateway's sleeper share one fake clock, which makes stored times
// predictable. The odd half second in this constant drops out, because stored times are compared
// in whole seconds.
constexpr qint64 kNowMs = 1'700'000'000'500;
constexpr qint64 kCourse = 3;

// The suggestions travel as JSON text inside the message's string field, so the content is dumped
// once on its own and escaped again when the whole body is dumped. Assigning the object itself
// would put an object where a chat reply carries a string.
test_support::ScriptedResponse suggestionReply(const ordered_json& content) {
  ordered_json body = ordered_json::parse(R"({"choices":[{"message":{"role":"assistant","content":""}}]})");
  body["choices"][0]["message"]["content"] = content.dump();
  test_support::ScriptedResponse response = test_support::ScriptedResponse::ok(QByteArray::fromStdString(body.dump()));
  response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
  return response;
}

// The helpers insert rows directly instead of going through the service, so a test decides exactly
// which links, segments, marks and earlier insights exist before it calls the service.
class ProfessorModelServiceTest : public test_support::TempDatabaseTest {
 protected:
  void SetUp() override {
    TempDatabaseTest::SetUp();
    db_ = openDatabase();
    // Listening comes before the address is read into the gateway options. A fatal failure in
    // SetUp makes GoogleTest skip the test body, so no test goes on without its host.
    ASSERT_TRUE(server_.listen());
    AiGatewayOptions options;
    // All four entries point at the same fake, so whichever one the gateway picks for a vendor,
    // the request ends at the loopback server.
    options.hosts = {server_.url(QString()), server_.url(QString()), server_.url(QString()), server_.url(QString())};
    options.clock = clock_;
    options.sleeper = std::make_shared<test_support::RecordingSleeper>(clock_);
    awaitTask(store_->saveVendorModel(AiVendor::openai, QStringLiteral("gpt-4o")));
    awaitTask(store_->saveApiKey(AiVendor::openai, QStringLiteral("sk-test")));
    gateway_ = std::make_shared<AiGateway>(store_, options);
    service_ = std::make_shared<ProfessorModelService>(db_, std::make_shared<AiTasks>(gateway_), clock_);
  }

  qint64 addLecture(qint64 courseId, bool deleted = false) {
    RecordingsCompanion::InsertOptions options;
    // A deleted lecture still gets its course link below, so counting links alone would give too
    // many lectures.
    if (deleted) options.deletedAt = std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(1'600'000'000));
    const qint64 id = awaitTask(db_->recordings().insert(RecordingsCompanion::insert(
        1, 1, QStringLiteral("Lecture"), QStringLiteral("audio"), QDateTime::fromSecsSinceEpoch(1'600'000'000), options)));
    awaitTask(db_->lectureCourses().insert(LectureCoursesCompanion::insert(id, courseId)));
    return id;
  }
  // `count` segments of the recording, each holding `text`.
  void addSegments(qint64 recordingId, const QString& text, int count = 1) {
    for (int i = 0; i < count; ++i) {
      // The start value begins at 0 again with each call, so two calls for one recording produce
      // segments with equal starts.
      awaitTask(db_->transcriptSegments().insert(TranscriptSegmentsCompanion::insert(recordingId, i * 1000, text)));
    }
  }
  void addMark(qint64 recordingId, const QString& reason) {
    // The segment id is fixed at 1 even where no segment was added, because the tests check marks
    // by recording and reason.
    awaitTask(db_->emphasisMarks().insert(EmphasisMarksCompanion::insert(recordingId, 1, reason)));
  }
  void storeInsight(qint64 courseId, const QString& json, const QString& model = {}) {
    ProfessorInsightsCompanion::InsertOptions options;
    options.model = model;
    // Bypassing refresh lets a test store text the service would not write itself, such as broken
    // JSON.
    awaitTask(db_->professorInsights().insert(
        ProfessorInsightsCompanion::insert(courseId, json, QDateTime::fromSecsSinceEpoch(1'600'000'000), options)));
  }
  std::optional<ProfessorInsight> storedRow(qint64 courseId) {
    const ProfessorInsightsTable& table = db_->professorInsights();
    return awaitTask(table.getSingleOrNull(SelectQuery(table.courseId.equals(courseId))));
  }

  std::shared_ptr<AppDatabase> db_;
  std::shared_ptr<test_support::FakeClock> clock_ = std::make_shared<test_support::FakeClock>(kNowMs);
  // Declared before the gateway and the service, so it is destroyed after them and outlasts
  // whatever may still hold a connection to it.
  test_support::FakeHttpServer server_;
  std::shared_ptr<AiSettingsStore> store_ = std::make_shared<AiSettingsStore>(
      std::make_shared<test_support::InMemorySecureStore>(), std::make_shared<test_support::InMemoryPreferenceStore>());
  std::shared_ptr<AiGateway> gateway_;
  std::shared_ptr<ProfessorModelService> service_;
};

TEST_F(ProfessorModelServiceTest, TopTermsNeedThreeSegmentsAndKeepTheTwelveMostFrequent) {
  const qint64 lecture = addLecture(kCourse);
  // "alpha" in 3 segments (repeated within one segment counts once), "beta" in 2.
  addSegments(lecture, QStringLiteral("alpha alpha alpha beta"), 2);
  addSegments(lecture, QStringLiteral("alpha"));
  ProfessorStats stats = awaitTask(service_->aggregateCourse(kCourse));
  EXPECT_EQ(stats.topTerms(), (QList<ProfessorStats::TopTerm>{{3, QStringLiteral("alpha")}}));

  // Fourteen more terms with 3 to 16 segments each: only the twelve most frequent remain.
  const QStringList words = {"aaaa", "bbbb", "cccc", "dddd", "eeee", "ffff", "gggg",
                             "hhhh", "iiii", "jjjj", "kkkk", "llll", "mmmm", "nnnn"};
  // The segment counts run from 3 for aaaa to 16 for nnnn, and alpha still has its 3. That makes
  // fifteen terms over the minimum, of which alpha, aaaa (3) and bbbb (4) fall out, leaving cccc
  // with 5 as the last. Four letters are enough for the extractor to keep a word.
  for (int i = 0; i < words.size(); ++i) addSegments(lecture, words[i], 3 + i);
  stats = awaitTask(service_->aggregateCourse(kCourse));
  // Fatal on a wrong size, because front and back below need a list that is not empty.
  ASSERT_EQ(stats.topTerms().size(), 12);
  EXPECT_EQ(stats.topTerms().front(), (ProfessorStats::TopTerm{16, QStringLiteral("nnnn")}));
  EXPECT_EQ(stats.topTerms().back(), (ProfessorStats::TopTerm{5, QStringLiteral("cccc")}));
}

TEST_F(ProfessorModelServiceTest, CrossLectureTermsNeedFourSegmentsInTwoLecturesInOrderOfAppearance) {
  const qint64 first = addLecture(kCourse);
  const qint64 second = addLecture(kCourse);
  addSegments(first, QStringLiteral("早期 lonely"), 10);         // one lecture only
  addSegments(first, QStringLiteral("three"), 2);                // 3 segments over 2 lectures
  addSegments(second, QStringLiteral("three"));
  addSegments(first, QStringLiteral("later"));                   // appears first, less often than "often"
  // One segment in the first lecture and three here make exactly four, the least that counts. The
  // term often reaches 3 + 5 = 8 and still comes second, which shows that frequency does not
  // decide the order.
  addSegments(second, QStringLiteral("later"), 3);
  addSegments(first, QStringLiteral("often"), 3);
  addSegments(second, QStringLiteral("often"), 5);
  // Eleven terms, worda to wordk, each with 2 + 2 = 4 segments over both lectures, so all of them
  // qualify and only the length limit can drop one.
  for (int i = 0; i < 11; ++i) {
    const QString term = QStringLiteral("word") + QChar(u'a' + i);
    addSegments(first, term, 2);
    addSegments(second, term, 2);
  }
  const ProfessorStats stats = awaitTask(service_->aggregateCourse(kCourse));
  QStringList expected = {QStringLiteral("later"), QStringLiteral("often")};
  // The list holds ten terms: later, often and the first eight words, worda to wordh. The last
  // three qualify but no longer fit.
  for (int i = 0; i < 8; ++i) expected << QStringLiteral("word") + QChar(u'a' + i);
  EXPECT_EQ(stats.crossLectureTerms(), expected);
}

// A term counts once per segment it occurs in, whatever its case; its words are the extractor's (letters
// outside ASCII end a Latin word, other scripts give nothing); ties keep the order of first appearance.
TEST_F(ProfessorModelServiceTest, TermsOfMixedScriptsCountSegmentsAndKeepTheirFirstAppearance) {
  const qint64 first = addLecture(kCourse);
  const qint64 second = addLecture(kCourse);
  const struct {
    qint64 recording;
    QString text;
  } segments[] = {
      {first, QStringLiteral("Entropy, ENTROPY 梯度下降")},
      {first, QStringLiteral("梯度 entropy naïve Éntropie")},
      {first, QStringLiteral("\u212Aelvin الانتروبيا momentum")},
      {second, QStringLiteral("momentum 梯度")},
      {second, QStringLiteral("Momentum momentum entropy")},
      {second, QStringLiteral("哈哈哈哈 entropy")},
      {second, QStringLiteral("梯度!")},
  };
  int start = 0;
  for (const auto& segment : segments) {
    // Starts rise by one across both lectures, so the order of first appearance is unambiguous,
    // unlike with addSegments, where they begin again at 0.
    awaitTask(db_->transcriptSegments().insert(TranscriptSegmentsCompanion::insert(segment.recording, ++start, segment.text)));
  }
  const ProfessorStats stats = awaitTask(service_->aggregateCourse(kCourse));
  // The first segment writes entropy before 梯度, yet 梯度 leads the tie at 4, because the extractor
  // returns ideograph terms ahead of Latin words. Momentum has two segments in the second lecture
  // and one in the first, and its doubled use in one segment adds nothing.
  EXPECT_EQ(stats.topTerms(), (QList<ProfessorStats::TopTerm>{{4, QStringLiteral("梯度")},
                                                              {4, QStringLiteral("entropy")},
                                                              {3, QStringLiteral("momentum")}}));
  // Momentum occurs in both lectures but in three segments only, one short of the four needed
  // here.
  EXPECT_EQ(stats.crossLectureTerms(), (QStringList{QStringLiteral("梯度"), QStringLiteral("entropy")}));
}

TEST_F(ProfessorModelServiceTest, MarksByReasonAndLecturesThatAreStillListed) {
  // Two merged sources (soft-deleted, marks and segments moved to the merge) and the merged lecture.
  addLecture(kCourse, true);
  addLecture(kCourse, true);
  const qint64 merged = addLecture(kCourse);
  addMark(merged, QStringLiteral("keyword"));
  addMark(merged, QStringLiteral("keyword"));
  addMark(merged, QStringLiteral("repeat"));
  // A reason that is neither keyword nor repeat enters neither count, so the four marks give 2 and
  // 1.
  addMark(merged, QStringLiteral("question"));
  const qint64 other = addLecture(kCourse + 1);
  addMark(other, QStringLiteral("keyword"));

  const ProfessorStats stats = awaitTask(service_->aggregateCourse(kCourse));
  // Three recordings are linked to the course, but the two soft-deleted ones are left out.
  EXPECT_EQ(stats.lectureCount(), 1);
  EXPECT_EQ(stats.keywordMarks(), 2);
  EXPECT_EQ(stats.repeatMarks(), 1);

  // A course without links: the empty statistics, whatever other courses hold.
  EXPECT_EQ(awaitTask(service_->aggregateCourse(99)), ProfessorStats());
}

TEST_F(ProfessorModelServiceTest, RefreshStoresCompactJsonAndReplacesEarlierSuggestions) {
  const qint64 lecture = addLecture(kCourse);
  // Three segments are just enough for the top terms, while a single lecture keeps the
  // cross-lecture list empty in the JSON expected below.
  addSegments(lecture, QStringLiteral("機器 entropy"), 3);
  addMark(lecture, QStringLiteral("repeat"));

  // Queued before refresh, since awaitTask returns only when the whole exchange is over.
  server_.enqueue(suggestionReply({{"suggestions", {"Possibly review entropy."}}}));
  const ProfessorInsightData withAi =
      awaitTask(service_->refresh(kCourse, QStringLiteral("Thermo"), QStringLiteral("gpt-4o"), true));
  EXPECT_EQ(withAi.suggestions(), QStringList{QStringLiteral("Possibly review entropy.")});
  // Compared as text, so the key order, the missing spaces and the unescaped ideographs are part
  // of the stored format. A change in any of them fails here even if the JSON means the same.
  const QString statsJson =
      QStringLiteral(R"({"lectureCount":1,"keywordMarks":0,"repeatMarks":1,"topTerms":[{"term":"機器","count":3},)"
                     R"({"term":"entropy","count":3}],"crossLectureTerms":[]})");
  std::optional<ProfessorInsight> row = storedRow(kCourse);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->insightJson(), QStringLiteral(R"({"stats":)") + statsJson +
                                    QStringLiteral(R"(,"suggestions":["Possibly review entropy."]})"));
  EXPECT_EQ(row->model(), QStringLiteral("gpt-4o"));
  EXPECT_EQ(row->updatedAt().toSecsSinceEpoch(), kNowMs / 1000);
  ASSERT_EQ(server_.requests().size(), 1);
  EXPECT_TRUE(QString::fromUtf8(server_.requests().front().body).contains(QStringLiteral("Thermo")));
  // The statistics sit inside a JSON string of the request, so their quotes arrive with a
  // backslash in front. The replace applies the same escaping to the expected text before the
  // search.
  EXPECT_TRUE(server_.requests().front().body.contains(statsJson.toUtf8().replace("\"", "\\\"")));
  // Reading the row back gives an equal value, so nothing is lost between toJson and the parser.
  EXPECT_EQ(awaitTask(service_->loadInsight(kCourse)), withAi);

  // Without the model: the same row, no suggestions, the empty model name, no request.
  clock_->advance(std::chrono::seconds(90));
  const ProfessorInsightData plain = awaitTask(service_->refresh(kCourse, QStringLiteral("Thermo"), QString(), false));
  EXPECT_TRUE(plain.suggestions().isEmpty());
  // Still the one request from the first refresh: with the flag off the service does not contact
  // the host.
  EXPECT_EQ(server_.requests().size(), 1);
  EXPECT_EQ(awaitTask(db_->professorInsights().select()).size(), 1u);
  row = storedRow(kCourse);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->model(), QString());
  EXPECT_EQ(row->insightJson(), QStringLiteral(R"({"stats":)") + statsJson + QStringLiteral(R"(,"suggestions":[]})"));
  // The clock moved by 90 seconds between the calls, so a row that kept its first time would fail
  // here.
  EXPECT_EQ(row->updatedAt().toSecsSinceEpoch(), kNowMs / 1000 + 90);
}

TEST_F(ProfessorModelServiceTest, FailedSuggestionsLeaveTheStoredRowAsItWas) {
  addSegments(addLecture(kCourse), QStringLiteral("entropy"), 3);
  const QString earlier = QStringLiteral(R"({"stats":{},"suggestions":["old"]})");
  storeInsight(kCourse, earlier, QStringLiteral("old-model"));

  // Two plain strings in braces become a JSON array, not a key and value. The reply is well
  // formed, but both entries are blank, so it counts as having no suggestions.
  server_.enqueue(suggestionReply({{"suggestions", {" ", ""}}}));
  // A try block instead of EXPECT_THROW, because the message is checked too. Reaching ADD_FAILURE
  // means refresh returned normally, and an exception of another type escapes and fails the test.
  try {
    awaitTask(service_->refresh(kCourse, QStringLiteral("Thermo"), QStringLiteral("gpt-4o"), true));
    ADD_FAILURE() << "a reply without suggestions was accepted";
  } catch (const AiChatException& error) {
    EXPECT_EQ(error.message(), l10n::tr().aiNoSuggestions());
  }

  // Without AI tasks at all: a state error before anything is asked or written.
  ProfessorModelService withoutTasks(db_, nullptr, clock_);
  // The null task object matters only because suggestions are requested with the last argument.
  EXPECT_THROW(awaitTask(withoutTasks.refresh(kCourse, QStringLiteral("Thermo"), QString(), true)), ProfessorModelError);

  const std::optional<ProfessorInsight> row = storedRow(kCourse);
  ASSERT_TRUE(row);
  // Both failed calls end before the write, so the old text survives unchanged, including its
  // empty stats object, which a rewrite would have filled in.
  EXPECT_EQ(row->insightJson(), earlier);
  EXPECT_EQ(row->model(), QStringLiteral("old-model"));
  // One request in total: the blank reply was not asked for again, and the call without AI tasks
  // sent none.
  EXPECT_EQ(server_.requests().size(), 1);
}

TEST_F(ProfessorModelServiceTest, StoredTextIsReadTolerantlyOrAsNone) {
  // The values match the case with nulls below: 2.7 is cut to 2, 4.9 to 4, and the null repeat
  // count reads as 0. Entries with an empty or absent term are dropped. TopTerm takes the count
  // first, although the JSON writes the term first.
  const ProfessorStats sample(2, 1, 0, {{4, QStringLiteral("entropy")}}, {QStringLiteral("entropy")});
  const struct {
    const char* name;
    QString stored;
    std::optional<ProfessorInsightData> expected;
  } cases[] = {
      {"empty object", "{}", ProfessorInsightData()},
      {"array", "[]", std::nullopt},
      {"not JSON", "{\"stats\":", std::nullopt},
      {"top terms not a list", R"({"stats":{"topTerms":{}}})", std::nullopt},
      {"suggestion of another type", R"({"suggestions":[1]})", std::nullopt},
      {"stats of another type", R"({"stats":"x"})", std::nullopt},
      {"count as text", R"({"stats":{"lectureCount":"2"}})", std::nullopt},
      {"nulls and truncated numbers",
       R"({"stats":{"lectureCount":2.7,"keywordMarks":1,"repeatMarks":null,"topTerms":[{"term":"entropy","count":4.9},)"
       R"({"term":"","count":9},{"count":5}],"crossLectureTerms":["entropy"]},"suggestions":null})",
       ProfessorInsightData(sample, {})},
      {"round trip", QString::fromStdString(ProfessorInsightData(sample, {QStringLiteral("s")}).toJson().dump()),
       ProfessorInsightData(sample, {QStringLiteral("s")})},
  };
  qint64 course = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The id is raised before use, so the nine cases occupy courses 101 to 109 and none reads the
    // row of another.
    storeInsight(++course, c.stored);
    // An empty result and no insight are different outcomes: an empty object gives default data,
    // while a wrong type anywhere in these cases discards the whole text.
    EXPECT_EQ(awaitTask(service_->loadInsight(course)), c.expected);
  }
  EXPECT_EQ(awaitTask(service_->loadInsight(1)), std::nullopt);
}

}  // namespace
