// The quiz weights and the teacher statistics of a course of 30 lectures with 1,440 transcript segments
// each (43,200 segments) and 100 knowledge points with parents. BM_ScoresForCourse and BM_AggregateCourse
// time the whole operation and report how far the peak resident memory rose above where it started
// ("peak_rss_rise_MB"); their CPU column is the calling thread's, the work the UI thread would do.
// BM_CourseStatements times the statements alone (nodes, links, marks and segments, the id lists bound)
// through the database and the same statements through the SQLite C API on the calling thread, reading
// the same rows into the same row objects: "app_ms", "sqlite_ms" and "ratio" (the goal is 1.3 or less),
// and "app_caller_cpu_ms", the calling thread's CPU time during the database's part.

#include "bench_await.h"
#include "data/app_database.h"
#include "services/learning/professor_model_service.h"
#include "services/learning/quiz_weighting.h"
#include "services/storage/app_data_dir.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// Times course-wide reads against one shared database and measures what they cost in memory and
// CPU time. The first benchmark that calls fixture() builds the course in a temporary SQLite file
// and later ones reuse it, so a benchmark must leave its rows unchanged. Each runs a service call
// or query once untimed, then loops, blocking on the coroutines through await. The memory figures
// depend on an order: warm up, reset the peak, read the current size, run the loop, read the peak.
// The statement benchmark derives both sides from the same query objects and compares their rows,
// so its ratio stands for equal work.
constexpr qint64 kCourse = 1;
constexpr int kLectures = 30;
constexpr int kSegmentsPerLecture = 1440;
// Counts the points below the root. fill() adds the root on top, so the table holds 101 rows,
// while the checks and the parent filter expect 100.
constexpr int kNodes = 100;

using bench::await;

// Finds the line that begins with `key` and parses what follows its colon; stol skips the padding
// and stops before the unit, so "VmRSS:   20480 kB" gives 20480. Callers pass the colon as part of
// the key so that a longer name with the same beginning cannot match. Gives 0 when no line matches
// or the file cannot be opened.
long procStatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  }
  return 0;
}

// Writing 5 makes Linux set the process's peak resident size (VmHWM) back to its current size.
// Without it the peak would still hold whatever building the fixture or an earlier benchmark
// needed. The temporary stream flushes and closes at the end of the statement, so the reset is
// done before the caller reads its baseline.
void resetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

double elapsedMs(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

// The CPU time of the calling thread so far.
double threadCpuMs() {
  timespec now{};
  // This clock advances only while the calling thread runs, so time spent asleep in await's event
  // loop, waiting for other threads, adds nothing.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Lets fill() construct DatabaseTables purely to build insert statements. Neither override is a
// coroutine, so an attempt to run something throws at the call itself, not when the returned task
// is awaited.
class NoExecutor final : public SqlExecutor {
 public:
  QCoro::Task<SqlResult> execute(SqlStatement) override { throw std::logic_error("not for running"); }
  QCoro::Task<void> executeBatch(std::vector<SqlStatement>) override { throw std::logic_error("not for running"); }
};

// Takes the path by value so that the coroutine frame owns a copy; the task then does not depend
// on the closure or string it was called with.
QCoro::Task<QString> givenPath(QString path) { co_return path; }

// A lecture sentence mixing ideographs and Latin words, varied by lecture and position.
QString segmentText(int lecture, int index) {
  static const QStringList words = {QStringLiteral("entropy"), QStringLiteral("gradient"), QStringLiteral("momentum"),
                                    QStringLiteral("variance"), QStringLiteral("network"), QStringLiteral("theorem")};
  static const QStringList phrases = {QStringLiteral("機器學習的模型"), QStringLiteral("梯度下降法"),
                                      QStringLiteral("神經網路與資料"), QStringLiteral("期末考重點")};
  // The four-argument arg() fills %1 to %4 in one pass, so inserted text is not searched for
  // markers, and leaves %5 to the last call. For lecture 1, index 0 the picks are words[1],
  // phrases[0], words[0] and phrases[1]: "gradient", "機器學習的模型", "entropy" and "梯度下降法". The
  // division by 7 makes the last phrase change more slowly than the others.
  return QStringLiteral("Today we look at %1 and %2, %3 again: %4 in lecture %5.")
      .arg(words[(index + lecture) % words.size()], phrases[index % phrases.size()], words[index % words.size()],
           phrases[(index / 7 + lecture) % phrases.size()])
      .arg(lecture);
}

// The course in a database file of a temporary folder.
class CourseFixture {
 public:
  CourseFixture() {
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
    const QString documents = dir_.filePath(QStringLiteral("Documents"));
    const QString support = dir_.filePath(QStringLiteral("Support"));
    QDir().mkpath(documents);
    // The folder override has to be in place before the database is first used in fill(), so that
    // lookups of the data folders land in the temporary directory and not in the user's own.
    AppDataDir::resetForTesting();
    AppDataDir::setFolderLookupForTesting([documents, support] { return PlatformFolders{documents, support}; });
    path_ = dir_.filePath(QStringLiteral("learning.sqlite"));
    AppDatabase::PathSource source = [path = path_] { return givenPath(path); };
    database_ = std::make_shared<AppDatabase>(std::move(source));
    fill();
  }
  ~CourseFixture() {
    // Closed while the folder still exists: dir_ deletes it only when the members are destroyed,
    // after this body. The override goes too, since its paths are about to vanish.
    database_->close();
    AppDataDir::resetForTesting();
    AppDataDir::setFolderLookupForTesting({});
  }

  const std::shared_ptr<AppDatabase>& database() const { return database_; }
  const QString& path() const { return path_; }

 private:
  void fill() {
    NoExecutor none;
    DatabaseTables tables(none);
    std::vector<SqlStatement> rows;
    // A fixed creation time keeps the rows the same from run to run.
    const QDateTime created = QDateTime::fromSecsSinceEpoch(1'690'000'000);
    // Segment ids are assigned here, counting from 1 across all lectures, so that marks and nodes
    // can refer to a segment without reading its id back. Lecture 2 therefore starts at id 1441.
    qint64 segmentId = 0;
    for (int lecture = 1; lecture <= kLectures; ++lecture) {
      RecordingsCompanion::InsertOptions options;
      options.id = qint64(lecture);
      rows.push_back(tables.recordings().insertStatement(RecordingsCompanion::insert(
          1, 1, QStringLiteral("Lecture %1").arg(lecture), QStringLiteral("audio"), created.addDays(lecture), options)));
      rows.push_back(tables.lectureCourses().insertStatement(LectureCoursesCompanion::insert(lecture, kCourse)));
      for (int s = 0; s < kSegmentsPerLecture; ++s) {
        TranscriptSegmentsCompanion::InsertOptions segment;
        segment.id = ++segmentId;
        // A segment starts every 2.5 s and lasts 2.4 s, so 1,440 of them span one hour and leave a
        // gap of 100 ms between neighbours.
        segment.endMs = qint64(s) * 2500 + 2400;
        rows.push_back(tables.transcriptSegments().insertStatement(
            TranscriptSegmentsCompanion::insert(lecture, qint64(s) * 2500, segmentText(lecture, s), segment)));
        // Every 40th segment gets a mark, 36 per lecture and 1,080 in the course. The kinds
        // alternate: positions 0, 80, 160 are "keyword" and 40, 120, 200 are "repeat".
        if (s % 40 == 0) {
          rows.push_back(tables.emphasisMarks().insertStatement(EmphasisMarksCompanion::insert(
              lecture, segmentId, s % 80 == 0 ? QStringLiteral("keyword") : QStringLiteral("repeat"))));
        }
      }
    }
    const QStringList titles = {QStringLiteral("Entropy"), QStringLiteral("梯度下降"), QStringLiteral("Momentum"),
                                QStringLiteral("神經網路"), QStringLiteral("Variance and theorem")};
    // The root takes the fixed id 1, which the nodes below name as their parent, and it comes
    // before them in the batch. It has no parent itself, which keeps it out of the node query in
    // BM_CourseStatements.
    KnowledgeNodesCompanion::InsertOptions root;
    root.id = qint64(1);
    root.status = QStringLiteral("confirmed");
    rows.push_back(tables.knowledgeNodes().insertStatement(KnowledgeNodesCompanion::insert(kCourse, QStringLiteral("Course"), root)));
    for (int n = 0; n < kNodes; ++n) {
      KnowledgeNodesCompanion::InsertOptions node;
      node.parentId = std::optional<qint64>(1);
      node.status = QStringLiteral("linked");
      // Spreads the source segments over the course: node 0 points at segment 1 and node 99 at
      // 39,601. The largest value must stay within the 43,200 segments, so raising kNodes above
      // 108 needs a smaller step.
      node.sourceSegmentId = std::optional<qint64>(qint64(n) * 400 + 1);
      rows.push_back(tables.knowledgeNodes().insertStatement(KnowledgeNodesCompanion::insert(kCourse, titles[n % titles.size()], node)));
    }
    // One batch carries all the rows, over 44,000 statements, and await holds the constructor
    // until it has finished, so no benchmark sees a half-filled course.
    await(database_->batch(rows));
  }

  // Declared before the database so that it is destroyed after it; the folder is removed last.
  QTemporaryDir dir_;
  QString path_;
  std::shared_ptr<AppDatabase> database_;
};

// Built on the first call, not at program start, because filling the database runs an event loop
// and needs the application object that main creates.
CourseFixture& fixture() {
  static CourseFixture course;
  return course;
}

void BM_ScoresForCourse(benchmark::State& state) {
  CourseFixture& course = fixture();
  QuizWeighting weighting(course.database());
  await(weighting.scoresForCourse(kCourse));  // opens the file outside the measurement
  resetPeakRss();
  // The baseline is taken after the warm-up call, so memory which that call left resident is not
  // counted as a rise.
  const long before = procStatusKb("VmRSS:");
  for (auto _ : state) {
    const QMap<qint64, double> weights = await(weighting.scoresForCourse(kCourse));
    // The root has no weight of its own in the expected result: 100 entries, not 101. A wrong size
    // turns the benchmark into an error, so a fast but incomplete answer is not reported as a
    // time.
    if (weights.size() != kNodes) state.SkipWithError("wrong number of weights");
  }
  state.counters["peak_rss_rise_MB"] = double(procStatusKb("VmHWM:") - before) / 1024.0;
}

void BM_AggregateCourse(benchmark::State& state) {
  CourseFixture& course = fixture();
  ProfessorModelService service(course.database(), nullptr);
  // An untimed first run, so that the cost of first use falls before both the memory baseline and
  // the loop.
  await(service.aggregateCourse(kCourse));
  resetPeakRss();
  const long before = procStatusKb("VmRSS:");
  for (auto _ : state) {
    const ProfessorStats stats = await(service.aggregateCourse(kCourse));
    if (stats.lectureCount() != kLectures) state.SkipWithError("wrong lecture count");
  }
  state.counters["peak_rss_rise_MB"] = double(procStatusKb("VmHWM:") - before) / 1024.0;
}

// The same statements on one connection through the C API, rows read into the row objects.
class DirectSqlite {
 public:
  // Opens a second, read-only connection to the file the fixture has already filled, so the file
  // must exist by now and this side cannot alter it.
  explicit DirectSqlite(const QString& path) {
    if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      throw std::runtime_error("open failed");
    }
  }
  ~DirectSqlite() { sqlite3_close(db_); }

  // Runs the statement and hands each row to `read`.
  template <typename Read>
  void query(const SqlStatement& statement, Read read) {
    sqlite3_stmt* compiled = nullptr;
    const QByteArray sql = statement.sql.toUtf8();
    if (sqlite3_prepare_v2(db_, sql.constData(), int(sql.size()), &compiled, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(db_));
    }
    // SQLite numbers parameters from 1, so argument i is bound at i + 1. Integers and text are
    // covered; another type throws, so a query with a new kind of argument needs its own branch
    // here.
    for (int i = 0; i < int(statement.args.size()); ++i) {
      const SqlValue& value = statement.args[std::size_t(i)];
      if (value.type() == SqlValue::Type::Integer) {
        sqlite3_bind_int64(compiled, i + 1, value.integer());
      } else if (value.type() == SqlValue::Type::Text) {
        const QByteArray utf8 = value.text().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once. It is needed because `utf8` is
        // destroyed at the end of this branch, before the statement is stepped.
        sqlite3_bind_text64(compiled, i + 1, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
      } else {
        throw std::logic_error("unexpected argument");
      }
    }
    while (sqlite3_step(compiled) == SQLITE_ROW) read(compiled);
    sqlite3_finalize(compiled);
  }

  // The explicit byte count keeps text with embedded zero bytes whole. A NULL column becomes a
  // null QString, so a column where NULL matters needs a check like the one in optionalInt.
  static QString text(sqlite3_stmt* row, int column) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, column)),
                             sqlite3_column_bytes(row, column));
  }
  static std::optional<qint64> optionalInt(sqlite3_stmt* row, int column) {
    // The type has to be asked first, since sqlite3_column_int64 returns 0 for NULL and would make
    // a missing parent look like id 0.
    if (sqlite3_column_type(row, column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(row, column);
  }

 private:
  sqlite3* db_ = nullptr;
};

void BM_CourseStatements(benchmark::State& state) {
  CourseFixture& course = fixture();
  const std::shared_ptr<AppDatabase>& database = course.database();
  DirectSqlite direct(course.path());
  const KnowledgeNodesTable& nodes = database->knowledgeNodes();
  const LectureCoursesTable& links = database->lectureCourses();
  const EmphasisMarksTable& marks = database->emphasisMarks();
  const TranscriptSegmentsTable& segments = database->transcriptSegments();
  // The same ids that fill() gave the recordings, 1 to 30; the two loops must stay in step.
  QList<qint64> ids;
  for (int lecture = 1; lecture <= kLectures; ++lecture) ids << lecture;
  const SelectQuery nodeQuery(nodes.courseId.equals(kCourse) && nodes.parentId.isNotNull());
  const SelectQuery linkQuery(links.courseId.equals(kCourse));
  const SelectQuery markQuery(marks.recordingId.isIn(ids));
  const SelectQuery segmentQuery(segments.recordingId.isIn(ids));
  // Uses the database once before timing, so that first-use work is not charged to the first
  // iteration.
  await(nodes.select(nodeQuery));

  double appMs = 0;
  double appCpuMs = 0;
  double directMs = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    const double cpuBefore = threadCpuMs();
    timer.start();
    const std::vector<KnowledgeNode> nodeRows = await(nodes.select(nodeQuery));
    const std::vector<LectureCourse> linkRows = await(links.select(linkQuery));
    const std::vector<EmphasisMark> markRows = await(marks.select(markQuery));
    const std::vector<TranscriptSegment> segmentRows = await(segments.select(segmentQuery));
    // The wall time is read before the thread's CPU time, so the second clock call does not count
    // towards it.
    const double app = elapsedMs(timer);
    appCpuMs += threadCpuMs() - cpuBefore;

    // The direct side is timed from building the statement to the last row object, preparing and
    // binding included, because the awaited selects cover those steps as well.
    timer.restart();
    std::vector<KnowledgeNode> directNodes;
    direct.query(nodes.selectStatement(nodeQuery), [&](sqlite3_stmt* row) {
      // Columns are read by position, so the indexes here and in the three readers below must
      // follow the column order of the select statement and the parameter order of the row's
      // constructor. A column added to a table has to be added here too.
      directNodes.emplace_back(sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1), DirectSqlite::optionalInt(row, 2),
                               DirectSqlite::optionalInt(row, 3), DirectSqlite::text(row, 4), DirectSqlite::text(row, 5),
                               DirectSqlite::optionalInt(row, 6), DirectSqlite::optionalInt(row, 7));
    });
    std::vector<LectureCourse> directLinks;
    direct.query(links.selectStatement(linkQuery), [&](sqlite3_stmt* row) {
      directLinks.emplace_back(sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1));
    });
    std::vector<EmphasisMark> directMarks;
    direct.query(marks.selectStatement(markQuery), [&](sqlite3_stmt* row) {
      directMarks.emplace_back(sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1), sqlite3_column_int64(row, 2),
                               DirectSqlite::text(row, 3), sqlite3_column_double(row, 4));
    });
    std::vector<TranscriptSegment> directSegments;
    direct.query(segments.selectStatement(segmentQuery), [&](sqlite3_stmt* row) {
      directSegments.emplace_back(sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1), DirectSqlite::text(row, 2),
                                  sqlite3_column_int64(row, 3), sqlite3_column_int64(row, 4), DirectSqlite::text(row, 5),
                                  DirectSqlite::text(row, 6), sqlite3_column_double(row, 7));
    });
    const double plain = elapsedMs(timer);
    appMs += app;
    directMs += plain;
    // The library wants seconds: 130 ms is passed as 0.13. Only the database's part is handed
    // over; the direct run shows up in the counters alone.
    state.SetIterationTime(app / 1e3);
    // Vector comparison covers row count, order and each row's equality. It runs after both times
    // are taken, so its cost is in neither.
    if (directNodes != nodeRows || directLinks != linkRows || directMarks != markRows || directSegments != segmentRows) {
      state.SkipWithError("the direct run read other rows");
    }
  }
  const double iterations = double(state.iterations());
  state.counters["app_ms"] = appMs / iterations;
  state.counters["app_caller_cpu_ms"] = appCpuMs / iterations;
  state.counters["sqlite_ms"] = directMs / iterations;
  // A ratio of totals, not a mean of the ratios per iteration: 1,300 ms against 1,000 ms over ten
  // rounds gives 1.3, and one short noisy round carries little weight.
  state.counters["ratio"] = appMs / directMs;
}

BENCHMARK(BM_ScoresForCourse)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AggregateCourse)->Unit(benchmark::kMillisecond)->Iterations(10);
// Manual time makes the library use the value from SetIterationTime; otherwise the direct run and
// the row comparison would be part of the reported time.
BENCHMARK(BM_CourseStatements)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  // Has to exist before the benchmarks run, as await spins a QEventLoop. The BENCHMARK lines only
  // register functions, so nothing touches the database earlier.
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
