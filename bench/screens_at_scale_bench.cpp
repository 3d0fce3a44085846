// The screens over a year of lectures, each beside its floor measured in the same run and the same
// window system (run it through ./scripts/with-test-env.sh, as ./bench.sh does: Xvfb and the same
// software renderer for both sides). A temporary data root gets, through the database's table objects
// and repositories, 5,000 recordings in 30 courses; a lecture of 3 hours with 2,200 segments of three
// speakers, 200 bookmarks and a summary with a diagram; a course with 500 knowledge nodes, 1,000 quiz
// questions and 5,000 attempts. Then, in the real root view, router and container:
//  - the Classes and Today tabs: from the tab's tap to the first frame that shows rows, against a plain
//    ListView of Text delegates over the same row count and strings from an in-memory model;
//  - the lecture: from the push of "/lectures/<id>" to the first frame with the timeline, against the
//    plain list of its 2,200 texts; then its timeline scrolled from top to bottom, one screen in four
//    frames, against the plain list scrolled the same way (the 95th percentile and the longest frame);
//  - the knowledge map of that course and the review tab, against a plain list of 500 rows;
//  - start-up to the first frame of the Today tab's content, the application's own entry in a process of
//    its own (this program started again), with the full database against an empty one; and to the
//    application's first frame at all (empty database) against a bare Qt Quick window's, seven of each;
//  - memory: the lecture opened and closed 20 times, the resident size after the first close against
//    the size after the last;
//  - large data: copies of the 3-hour lecture with summaries far above what the summary task asks for
//    (an overview of a million characters; 10,000 key points; 50,000 keywords; all of these and more,
//    9 MB of JSON), each from the push to the first frame with its timeline, against the lecture with its
//    usual summary, with the longest turn of the UI thread and the growth of the resident size; and the
//    materials reader over a table of 500,000 lines (7.4 MB) and a file of one 8 MiB line, from the push
//    to the first frame with text, then its list moved from top to bottom in 40 jumps, one per frame, and
//    Back, with the longest turn of the UI thread over all of it.
// Frames are timed at QQuickWindow::frameSwapped with the basic render loop, so that the scene is
// read on the same thread that renders it: a frame "shows rows" when, just before it is synchronised,
// the list's count is above 0 (the first item of the rows, for the Today tab and the knowledge map).
// Each first-frame figure is the median of three openings; beside it the run prints the UI thread's CPU
// time up to the same frame (the thread also renders, with the basic render loop), which a loaded machine
// stretches far less than the wall clock. One more opening of each screen prints the longest turn of the
// UI thread on its way to the first frame. Arguments: the groups of rows to measure,
// any of "tabs" (Classes and Today), "lecture" (its first frame and the scroll), "knowledge" (the map
// and the review tab), "startup", "memory", "summary" (the large summaries) and "reader" (the large
// materials); none measures them all.

#include "composition/app_entry.h"
#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "data/database_providers.h"
#include "data/database_seed.h"
#include "data/repositories/recording_repository.h"
#include "data/repositories/transcript_repository.h"
#include "features/today/presentation/today_content.h"
#include "l10n/l10n.h"
#include "models/course_books_actions.h"
#include "models/course_books_providers.h"
#include "services/ai/lecture_summary_result.h"
#include "services/storage/app_data_dir.h"

#include "support/await.h"
#include "support/process_memory.h"
#include "support/quick_find.h"
#include "support/screen_harness.h"
#include "support/temp_database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <malloc.h>

using namespace test_support;

namespace {

constexpr int kCourses = 30;
constexpr int kRecordings = 5000;
constexpr int kSegments = 2200;
constexpr int kBookmarks = 200;
constexpr qint64 kLectureMs = 3LL * 60 * 60 * 1000;
constexpr int kSubtopics = 50;
constexpr int kNodes = 500;
constexpr int kQuestions = 1000;
constexpr int kAttempts = 5000;
constexpr int kOpenings = 3;
constexpr int kStartups = 7;
constexpr int kMemoryOpenings = 20;
constexpr int kFramesPerScreen = 4;

qint64 monotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = std::size_t(std::ceil(fraction * double(values.size()))) - 1;
  return values[std::min(index, values.size() - 1)];
}

// --- The data -------------------------------------------------------------------------------------

// What the data builder wrote, for the screens and their floors.
struct YearOfLectures {
  std::vector<qint64> courseIds;  // newest first, as the lists show them
  QStringList courseNames;        // in the same order
  QStringList courseLines;        // each course's tile line, in the same order
  qint64 lectureId = 0;
  QStringList segmentTexts;
  qint64 knowledgeCourseId = 0;
  QStringList nodeTitles;
};

QString sentence(int i) {
  static const QStringList words = {
      QStringLiteral("entropy"),   QStringLiteral("the"),     QStringLiteral("engine"),  QStringLiteral("heat"),
      QStringLiteral("so"),        QStringLiteral("work"),    QStringLiteral("and"),     QStringLiteral("cycle"),
      QStringLiteral("temperature"), QStringLiteral("of"),    QStringLiteral("pressure"), QStringLiteral("we"),
      QStringLiteral("see"),       QStringLiteral("that"),    QStringLiteral("volume"),  QStringLiteral("a")};
  // 18 to 34 words: a sentence or two as a recogniser cuts them.
  const int length = 18 + (i * 7) % 17;
  QStringList out;
  for (int w = 0; w < length; ++w) out << words.at((i * 5 + w * 3) % words.size());
  out.first()[0] = out.first()[0].toUpper();
  return out.join(QLatin1Char(' ')) + QLatin1Char('.');
}

template <typename R>
R onWorker(AppDatabase& database, AppDatabase::UnitOfWork<R> work) {
  return awaitTask(database.runUnit<R>(std::move(work)), std::chrono::minutes(5));
}

YearOfLectures buildData(const std::shared_ptr<AppDatabase>& database, rx::ProviderContainer& container) {
  awaitTask(container.future(databaseInitProvider));
  const Workspace workspace = awaitTask(ensureDefaultWorkspace(*database));
  const qint64 workspaceId = workspace.id();
  const QDateTime yearStart = QDateTime::fromSecsSinceEpoch(1'730'000'000);
  YearOfLectures data;

  // 30 courses, the first one newest; 5,000 lectures spread over them and over the year.
  AppDatabase::UnitOfWork<std::vector<qint64>> courses = [&](DatabaseTables& tables) -> QCoro::Task<std::vector<qint64>> {
    std::vector<qint64> ids;
    for (int i = 0; i < kCourses; ++i) {
      const CoursesCompanion row = CoursesCompanion::insert(
          workspaceId, QStringLiteral("Course %1: Thermodynamics and Statistical Physics").arg(i + 1),
          yearStart.addDays(30 - i));
      auto insert = tables.courses().insert(row);
      ids.push_back(co_await std::move(insert));
    }
    co_return ids;
  };
  data.courseIds = onWorker(*database, std::move(courses));
  for (int i = 0; i < kCourses; ++i) data.courseNames << QStringLiteral("Course %1: Thermodynamics and Statistical Physics").arg(i + 1);

  std::vector<int> lecturesPerCourse(kCourses, 0);
  std::vector<QString> latestTitle(kCourses);
  AppDatabase::UnitOfWork<void> recordings = [&](DatabaseTables& tables) -> QCoro::Task<void> {
    for (int i = 0; i < kRecordings - 1; ++i) {
      const int course = i % kCourses;
      const QString title = QStringLiteral("Week %1, lecture %2: heat engines and the second law").arg(i / 100 + 1).arg(i);
      RecordingsCompanion::InsertOptions options;
      options.durationSec = 3000;
      const RecordingsCompanion row = RecordingsCompanion::insert(workspaceId, 1, title, QStringLiteral("lecture"),
                                                                  yearStart.addSecs(qint64(i) * 6300), std::move(options));
      auto insert = tables.recordings().insert(row);
      const qint64 id = co_await std::move(insert);
      auto link = tables.lectureCourses().insert(LectureCoursesCompanion::insert(id, data.courseIds[std::size_t(course)]));
      co_await std::move(link);
      ++lecturesPerCourse[std::size_t(course)];
      latestTitle[std::size_t(course)] = title;
    }
  };
  onWorker(*database, std::move(recordings));

  // The lecture of 3 hours, the newest, in the first course: through the repositories.
  const RecordingRepository recordingRepository(database);
  const TranscriptRepository transcriptRepository(database);
  RecordingsCompanion::InsertOptions lectureOptions;
  lectureOptions.durationSec = kLectureMs / 1000;
  const QString lectureTitle = QStringLiteral("Heat engines, entropy and the arrow of time");
  data.lectureId = awaitTask(recordingRepository.createRecording(RecordingsCompanion::insert(
      workspaceId, 1, lectureTitle, QStringLiteral("lecture"), yearStart.addDays(400), std::move(lectureOptions))));
  awaitTask(database->lectureCourses().insert(LectureCoursesCompanion::insert(data.lectureId, data.courseIds.front())));
  ++lecturesPerCourse.front();
  latestTitle.front() = lectureTitle;
  const QStringList speakers = {QStringLiteral("Professor"), QStringLiteral("Student A"), QStringLiteral("Student B")};
  std::vector<TranscriptSegmentsCompanion> segments;
  const qint64 step = kLectureMs / kSegments;
  for (int i = 0; i < kSegments; ++i) {
    TranscriptSegmentsCompanion::InsertOptions options;
    options.speakerName = speakers.at(i % 7 == 0 ? 1 + (i / 7) % 2 : 0);
    options.endMs = qint64(i + 1) * step - 200;
    const QString text = sentence(i);
    data.segmentTexts << text;
    segments.push_back(TranscriptSegmentsCompanion::insert(data.lectureId, qint64(i) * step, text, std::move(options)));
  }
  awaitTask(transcriptRepository.batchInsertSegments(std::move(segments)), std::chrono::minutes(2));
  AppDatabase::UnitOfWork<void> bookmarks = [&](DatabaseTables& tables) -> QCoro::Task<void> {
    for (int i = 0; i < kBookmarks; ++i) {
      auto insert = tables.bookmarks().insert(BookmarksCompanion::insert(data.lectureId, qint64(i) * (kLectureMs / kBookmarks) + 1000, yearStart));
      co_await std::move(insert);
    }
  };
  onWorker(*database, std::move(bookmarks));
  LectureSummaryResult::Fields fields;
  fields.overview = sentence(1) + QLatin1Char(' ') + sentence(2);
  fields.keyPoints = {sentence(3), sentence(4), sentence(5)};
  fields.keywords = {QStringLiteral("entropy"), QStringLiteral("Carnot cycle"), QStringLiteral("heat engine")};
  fields.examPoints = {sentence(6), sentence(7)};
  fields.diagram = LectureDiagram(QStringLiteral("Heat engines"),
                                  {LectureDiagramNode(QStringLiteral("First law"), {QStringLiteral("Energy is conserved")}),
                                   LectureDiagramNode(QStringLiteral("Second law"), {QStringLiteral("Entropy grows")}),
                                   LectureDiagramNode(QStringLiteral("Carnot cycle"), {QStringLiteral("The upper bound")})});
  const QString json = QString::fromStdString(LectureSummaryResult(fields).toJson().dump());
  awaitTask(database->lectureSummaries().insert(LectureSummariesCompanion::insert(data.lectureId, json, yearStart.addDays(400))));

  for (int i = 0; i < kCourses; ++i) {
    data.courseLines << l10n::tr().lectureCountLatest(lecturesPerCourse[std::size_t(i)], latestTitle[std::size_t(i)]);
  }

  // The knowledge course (the second): a root, 50 subtopics and their points, 500 nodes in all, all
  // confirmed; 1,000 questions on the points and 5,000 attempts.
  data.knowledgeCourseId = data.courseIds.at(1);
  AppDatabase::UnitOfWork<void> knowledge = [&](DatabaseTables& tables) -> QCoro::Task<void> {
    KnowledgeNodesCompanion::InsertOptions rootOptions;
    rootOptions.status = QStringLiteral("confirmed");
    auto insertRoot = tables.knowledgeNodes().insert(
        KnowledgeNodesCompanion::insert(data.knowledgeCourseId, QStringLiteral("Thermodynamics"), std::move(rootOptions)));
    const qint64 root = co_await std::move(insertRoot);
    data.nodeTitles << QStringLiteral("Thermodynamics");
    std::vector<qint64> subtopics;
    std::vector<qint64> points;
    for (int i = 1; i < kNodes; ++i) {
      const bool subtopic = i <= kSubtopics;
      KnowledgeNodesCompanion::InsertOptions options;
      options.parentId = std::optional<qint64>(subtopic ? root : subtopics[std::size_t(i % kSubtopics)]);
      options.status = QStringLiteral("confirmed");
      const QString title = subtopic ? QStringLiteral("Topic %1: cycles and efficiency").arg(i)
                                     : QStringLiteral("Point %1: %2").arg(i).arg(sentence(i).left(48));
      data.nodeTitles << title;
      auto insert = tables.knowledgeNodes().insert(KnowledgeNodesCompanion::insert(data.knowledgeCourseId, title, std::move(options)));
      const qint64 id = co_await std::move(insert);
      (subtopic ? subtopics : points).push_back(id);
    }
    std::vector<qint64> questions;
    for (int i = 0; i < kQuestions; ++i) {
      QuizItemsCompanion::InsertOptions options;
      options.optionsJson = QStringLiteral(R"(["Heat","Work","Entropy","Pressure"])");
      options.answerJson = QStringLiteral("2");
      auto insert = tables.quizItems().insert(QuizItemsCompanion::insert(
          points[std::size_t(i) % points.size()], QStringLiteral("choice"),
          QStringLiteral("Question %1: %2?").arg(i).arg(sentence(i).left(60)), yearStart.addDays(i % 300), std::move(options)));
      questions.push_back(co_await std::move(insert));
    }
    for (int i = 0; i < kAttempts; ++i) {
      auto insert = tables.quizAttempts().insert(
          QuizAttemptsCompanion::insert(questions[std::size_t(i * 7) % questions.size()], i % 3 != 0, yearStart.addSecs(qint64(i) * 5000)));
      co_await std::move(insert);
    }
  };
  onWorker(*database, std::move(knowledge));
  return data;
}

// --- Frames -----------------------------------------------------------------------------------------

// The CPU time this thread has used, in nanoseconds.
qint64 threadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Where an opening's time goes on the UI thread: a timer due every millisecond notes when the event loop
// was free; the longest gap is the longest turn that held the UI thread (building delegates, reading a
// model, decoding). On a loaded machine a gap also holds time spent waiting for a core, so beside each
// gap's length the probe notes the CPU time the UI thread used in it: the turn with the most of it is
// the longest the UI thread worked at once, whatever the load.
class UiThreadProbe {
 public:
  // The longest gap (wall time) and the gap with the most CPU time of the UI thread, in milliseconds.
  struct Turns {
    double wallMs = 0;
    double cpuMs = 0;
    qint64 wallEndNs = 0;  // when the longest gap ended
  };

  UiThreadProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { ticks_.push_back({monotonicNs(), threadCpuNs()}); });
    ticks_.push_back({monotonicNs(), threadCpuNs()});
    timer_.start();
  }
  // The longest gap in milliseconds up to `end`; the probe stops.
  double longestTurn(qint64 end) {
    stop(end);
    return turns(0, end).wallMs;
  }
  // Ends the probe at `end`, a monotonic time of now or before.
  void stop(qint64 end) {
    if (!timer_.isActive()) return;
    timer_.stop();
    ticks_.push_back({end, threadCpuNs()});
  }
  // The turns of the gaps that end after `from` and start before `to`.
  Turns turns(qint64 from, qint64 to) const {
    Turns longest;
    for (std::size_t i = 1; i < ticks_.size(); ++i) {
      if (ticks_[i].wallNs <= from || ticks_[i - 1].wallNs >= to) continue;
      const double wallMs = double(ticks_[i].wallNs - ticks_[i - 1].wallNs) / 1e6;
      if (wallMs > longest.wallMs) {
        longest.wallMs = wallMs;
        longest.wallEndNs = ticks_[i].wallNs;
      }
      longest.cpuMs = std::max(longest.cpuMs, double(ticks_[i].cpuNs - ticks_[i - 1].cpuNs) / 1e6);
    }
    return longest;
  }

 private:
  struct Tick {
    qint64 wallNs;
    qint64 cpuNs;
  };
  QTimer timer_;
  std::vector<Tick> ticks_;
};

// Swap times of one window, and the first swap of a frame for which `shows` held just before the scene
// was synchronised.
class FrameWatch {
 public:
  explicit FrameWatch(QQuickWindow& window) : window_(window) {
    QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window, [this] {
      if (shows_ && !seen_) pending_ = shows_();
    }, Qt::DirectConnection);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [this] {
      const qint64 now = monotonicNs();
      swaps_.push_back(now);
      if (pending_ && !seen_) {
        seen_ = now;
        seenCpu_ = threadCpuNs();
        pending_ = false;
      }
      if (onSwap_) onSwap_();
    }, Qt::DirectConnection);
  }

  // Milliseconds from `action` to the first swap of a frame that `shows`.
  double firstFrame(const std::function<void()>& action, std::function<bool()> shows) {
    shows_ = std::move(shows);
    seen_.reset();
    pending_ = false;
    const qint64 start = monotonicNs();
    startCpu_ = threadCpuNs();
    action();
    const bool done = waitUntil(
        [&] {
          // A frame is due once the rows are there; ask for one should nothing else have.
          if (!seen_ && shows_()) window_.update();
          return seen_.has_value();
        },
        std::chrono::seconds(60));
    shows_ = nullptr;
    if (!done) throw std::runtime_error("no frame with rows within a minute");
    return double(*seen_ - start) / 1e6;
  }

  // The CPU time the UI thread (which also renders, with the basic render loop) used from the action of
  // the last firstFrame to its frame's swap, in milliseconds: the work itself, which a loaded machine
  // does not stretch as it stretches the wall-clock time.
  double lastCpuMs() const { return double(seenCpu_ - startCpu_) / 1e6; }

  // The same, printing the longest turn of the UI thread on the way.
  void explain(const char* what, const std::function<void()>& action, std::function<bool()> shows) {
    UiThreadProbe probe;
    const double ms = firstFrame(action, std::move(shows));
    std::printf("  %-16s %7.1f ms to the first frame, the longest turn of the UI thread %7.1f ms\n", what, ms,
                probe.longestTurn(*seen_));
  }

  // Steps the list's contentY by a quarter of its height at each swap from the top to the bottom; the
  // times between the swaps in milliseconds.
  // Moves a flickable from its top to its bottom in `steps` even jumps, one at each swap (the bottom is
  // read anew each time: a lazy list's height is an estimate that changes as it makes rows; a few more
  // jumps follow when it grew); the number of jumps made.
  int jumpThrough(QQuickItem* flickable, int steps) {
    QMetaObject::invokeMethod(flickable, "positionViewAtBeginning");
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    const auto bottom = [flickable] {
      return flickable->property("originY").toDouble() + flickable->property("contentHeight").toDouble() +
             flickable->property("bottomMargin").toDouble() - flickable->height();
    };
    const double top = flickable->property("contentY").toDouble();
    int jumps = 0;
    bool done = false;
    onSwap_ = [&] {
      if (done) return;
      const double y = flickable->property("contentY").toDouble();
      if ((jumps >= steps && y >= bottom() - 0.5) || jumps >= steps * 5) {
        done = true;
        return;
      }
      ++jumps;
      flickable->setProperty("contentY", std::min(top + (bottom() - top) * jumps / steps, bottom()));
      // A jump that moves nothing asks for no frame: ask for the next one all the same. Through
      // QQuickWindow::update: the basic render loop swaps (and signals frameSwapped) only for a frame
      // it was asked for that way; a frame from QWindow::requestUpdate alone is drawn and never swapped.
      window_.update();
    };
    window_.update();
    waitUntil([&] { return done; }, std::chrono::minutes(10));
    onSwap_ = nullptr;
    return jumps;
  }

  // Milliseconds from the last swap at or before `ns` to `ns`; -1 without one.
  double sinceSwap(qint64 ns) const {
    const auto after = std::upper_bound(swaps_.begin(), swaps_.end(), ns);
    return after == swaps_.begin() ? -1 : double(ns - *std::prev(after)) / 1e6;
  }

  std::vector<double> scroll(QQuickItem* list) {
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    bool done = false;
    const auto bottom = [list] {
      return list->property("originY").toDouble() + list->property("contentHeight").toDouble() +
             list->property("bottomMargin").toDouble() - list->height();
    };
    const std::size_t first = swaps_.size();
    onSwap_ = [&] {
      if (done) return;
      const double y = list->property("contentY").toDouble();
      if (y >= bottom() - 0.5) {
        done = true;
        return;
      }
      list->setProperty("contentY", std::min(y + list->height() / kFramesPerScreen, bottom()));
    };
    list->setProperty("contentY", list->property("contentY").toDouble() + 1);
    waitUntil([&] { return done; }, std::chrono::minutes(5));
    onSwap_ = nullptr;
    std::vector<double> times;
    for (std::size_t i = first + 1; i < swaps_.size(); ++i) times.push_back(double(swaps_[i] - swaps_[i - 1]) / 1e6);
    return times;
  }

 private:
  QQuickWindow& window_;
  std::function<bool()> shows_;
  std::function<void()> onSwap_;
  bool pending_ = false;
  std::optional<qint64> seen_;
  qint64 startCpu_ = 0;
  qint64 seenCpu_ = 0;
  std::vector<qint64> swaps_;
};

bool shown(QQuickItem* item) { return item != nullptr && item->isVisible(); }

bool listShowsRows(QQuickWindow& window, const QString& name) {
  QQuickItem* list = findInScene(window, name);
  return shown(list) && list->property("count").toInt() > 0;
}

// The first shown item whose objectName starts with `prefix`.
QQuickItem* shownWithPrefix(QQuickItem* item, const QString& prefix) {
  if (!item->isVisible()) return nullptr;
  if (item->objectName().startsWith(prefix)) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = shownWithPrefix(child, prefix)) return found;
  }
  return nullptr;
}

void showAndSettle(QQuickWindow& window) {
  window.show();
  waitUntil([&] { return window.isExposed(); });
  waitUntil([] { return false; }, std::chrono::milliseconds(200));
}

// The floor: a plain ListView of Text delegates over an in-memory list of strings, in a window of the
// same size. The screen's window is hidden while the floor is measured, so that its frames (a running
// indicator, say) take no time from the floor's.
class Floor {
 public:
  Floor(QQmlEngine& engine, QQuickWindow& screenWindow) : engine_(engine), screenWindow_(screenWindow), watch_(window_) {
    window_.resize(1280, 720);
  }

  double firstFrame(const QStringList& rows) {
    screenWindow_.hide();
    showAndSettle(window_);
    const double ms = measure(rows);
    window_.hide();
    showAndSettle(screenWindow_);
    return ms;
  }

  // The UI thread's CPU time of the last firstFrame's list, in milliseconds.
  double lastCpuMs() const { return watch_.lastCpuMs(); }

  // The next firstFrame also scrolls its list from top to bottom.
  std::vector<double> scrolled(const QStringList& rows) {
    scrollNext_ = true;
    firstFrame(rows);
    return scrollTimes_;
  }

 private:
  double measure(const QStringList& rows) {
    QStringListModel model(rows);
    QQmlComponent component(&engine_);
    component.setData(R"(
import QtQuick
ListView {
    clip: true
    delegate: Text {
        required property string display
        width: ListView.view.width
        padding: 12
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.pixelSize: 15
        text: display
    }
}
)", QUrl(QStringLiteral("qrc:/bench/FloorList.qml")));
    std::unique_ptr<QQuickItem> list;
    const double ms = watch_.firstFrame(
        [&] {
          list.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
              {{QStringLiteral("model"), QVariant::fromValue(static_cast<QObject*>(&model))}})));
          if (!list) throw std::runtime_error(component.errorString().toStdString());
          list->setParentItem(window_.contentItem());
          list->setSize(window_.size());
        },
        [&] { return list && list->property("count").toInt() > 0; });
    if (scrollNext_) {
      scrollNext_ = false;
      scrollTimes_ = watch_.scroll(list.get());
    }
    list.reset();
    return ms;
  }

  QQmlEngine& engine_;
  QQuickWindow& screenWindow_;
  QQuickWindow window_;
  FrameWatch watch_;
  bool scrollNext_ = false;
  std::vector<double> scrollTimes_;
};

// --- Start-up ---------------------------------------------------------------------------------------

// The child: the application's own entry in a window of its own over the data root below `base`, as
// the host program starts it; prints the monotonic time of the first frame of the Today tab's content,
// or with "any" after `base` of its first frame at all.
int startupChild(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("Tallowin"));
  const TempDataRoot root(QString::fromLocal8Bit(argv[2]));
  const bool anyFrame = argc >= 4 && qstrcmp(argv[3], "any") == 0;
  QQuickWindow window;
  window.resize(1280, 720);
  FrameWatch watch(window);
  double ignored = 0;
  try {
    ignored = watch.firstFrame(
        [&] {
          if (penwick_app_main(&application, &window) != 0) throw std::runtime_error("the entry failed");
          window.show();
        },
        [&] { return anyFrame || shown(findInScene(window, QStringLiteral("coursesTile"))); });
  } catch (const std::exception& error) {
    std::fprintf(stderr, "startup child: %s\n", error.what());
    return 1;
  }
  (void)ignored;
  std::printf("first-frame %lld\n", static_cast<long long>(monotonicNs()));
  std::fflush(stdout);
  return 0;
}

// The floor of the application's first frame: a bare Qt Quick window of the same size in a process of
// its own; prints the monotonic time of its first frame.
int bareChild(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  QQuickWindow window;
  window.resize(1280, 720);
  FrameWatch watch(window);
  const double ignored = watch.firstFrame([&] { window.show(); }, [] { return true; });
  (void)ignored;
  std::printf("first-frame %lld\n", static_cast<long long>(monotonicNs()));
  std::fflush(stdout);
  return 0;
}

// Milliseconds from starting this program again with `arguments` to the first frame it reports.
double childFirstFrame(const QStringList& arguments) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  const qint64 start = monotonicNs();
  child.start(QCoreApplication::applicationFilePath(), arguments);
  if (!child.waitForFinished(120'000) || child.exitCode() != 0) throw std::runtime_error("the start-up child failed");
  const QByteArray out = child.readAllStandardOutput();
  const qsizetype at = out.indexOf("first-frame ");
  if (at < 0) throw std::runtime_error("the start-up child printed no frame");
  const qint64 frame = out.mid(at + 12).trimmed().toLongLong();
  return double(frame - start) / 1e6;
}

// Milliseconds from starting the child to its first frame with the Today tab's content.
double startup(const QString& base) { return childFirstFrame({QStringLiteral("--startup-child"), base}); }

// The data root of a start-up's folder, as the application resolves it.
QString dataRootOf(const QString& base) {
  const TempDataRoot root(base);
  return awaitTask(AppDataDir::path());
}

// --- Report -----------------------------------------------------------------------------------------

struct Row {
  QString what;
  double screen;
  double floor;
  double aim;
  QString unit;
};

void print(const Row& row) {
  const double ratio = row.floor > 0 ? row.screen / row.floor : 0;
  std::printf("%-58s %9.1f %9.1f %s %7.2fx  aim <= %.1fx  %s\n", qPrintable(row.what), row.screen, row.floor,
              qPrintable(row.unit), ratio, row.aim, ratio <= row.aim ? "met" : "MISSED");
}

QString loadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("?");
  return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// --- Large data ---------------------------------------------------------------------------------------

// A lecture whose stored summary is far above what the summary task asks for.
struct LargeSummary {
  const char* what;
  qint64 lectureId = 0;
  qint64 jsonBytes = 0;
};

// A copy of the 3-hour lecture's segments under a new lecture of the first course with this summary
// stored as it is (as an earlier version would have stored a model's reply).
LargeSummary addLargeSummary(const std::shared_ptr<AppDatabase>& database, const YearOfLectures& data, const char* what,
                             const LectureSummaryResult::Fields& fields) {
  const qint64 workspaceId = awaitTask(ensureDefaultWorkspace(*database)).id();
  const RecordingRepository recordings(database);
  const TranscriptRepository transcripts(database);
  RecordingsCompanion::InsertOptions options;
  options.durationSec = kLectureMs / 1000;
  const qint64 id = awaitTask(recordings.createRecording(RecordingsCompanion::insert(
      workspaceId, 1, QString::fromLatin1(what), QStringLiteral("lecture"), QDateTime::fromSecsSinceEpoch(1'700'000'000),
      std::move(options))));
  awaitTask(database->lectureCourses().insert(LectureCoursesCompanion::insert(id, data.courseIds.front())));
  std::vector<TranscriptSegmentsCompanion> segments;
  const qint64 step = kLectureMs / kSegments;
  for (int i = 0; i < kSegments; ++i) {
    TranscriptSegmentsCompanion::InsertOptions segmentOptions;
    segmentOptions.speakerName = QStringLiteral("Professor");
    segmentOptions.endMs = qint64(i + 1) * step - 200;
    segments.push_back(TranscriptSegmentsCompanion::insert(id, qint64(i) * step, data.segmentTexts.at(i), std::move(segmentOptions)));
  }
  awaitTask(transcripts.batchInsertSegments(std::move(segments)), std::chrono::minutes(2));
  const QString json = QString::fromStdString(LectureSummaryResult(fields).toJson().dump());
  awaitTask(database->lectureSummaries().insert(LectureSummariesCompanion::insert(id, json, QDateTime::fromSecsSinceEpoch(1'700'000'000))));
  return {what, id, qint64(json.toUtf8().size())};
}

std::vector<LargeSummary> buildLargeSummaries(const std::shared_ptr<AppDatabase>& database, const YearOfLectures& data) {
  QStringList keywords;
  for (int i = 0; i < 50'000; ++i) keywords << QStringLiteral("keyword %1").arg(i);
  QStringList keyPoints;
  for (int i = 0; i < 10'000; ++i) keyPoints << sentence(i);
  QString overview;
  for (int i = 0; overview.size() < 1'000'000; ++i) overview += sentence(i) + QLatin1Char(' ');
  std::vector<LargeSummary> summaries;
  LectureSummaryResult::Fields onlyOverview;
  onlyOverview.overview = overview;
  summaries.push_back(addLargeSummary(database, data, "an overview of 1 MB", onlyOverview));
  LectureSummaryResult::Fields onlyPoints;
  onlyPoints.overview = sentence(1);
  onlyPoints.keyPoints = keyPoints;
  summaries.push_back(addLargeSummary(database, data, "10,000 key points", onlyPoints));
  LectureSummaryResult::Fields onlyKeywords;
  onlyKeywords.overview = sentence(1);
  onlyKeywords.keywords = keywords;
  summaries.push_back(addLargeSummary(database, data, "50,000 keywords", onlyKeywords));
  LectureSummaryResult::Fields everything;
  everything.overview = overview;
  everything.keyPoints = keyPoints;
  everything.keywords = keywords;
  everything.examPoints = keyPoints;
  everything.manualExamPoints = keyPoints.mid(0, 5'000);
  everything.counterArguments = keyPoints;
  everything.furtherReading = keyPoints;
  for (int i = 0; i < 5'000; ++i) everything.taskAssignments.append(TaskAssignment(QStringLiteral("Student %1").arg(i), sentence(i)));
  everything.hasTaskAssignments = true;
  for (int i = 0; i < 20'000; ++i) everything.sourceSegmentIds.append(i % kSegments);
  summaries.push_back(addLargeSummary(database, data, "all of these and more", everything));

  // The most a summary keeps: every list full, every text at its longest.
  const auto longText = [](qsizetype length, int seed) {
    QString text;
    for (int i = seed; text.size() < length; ++i) text += sentence(i) + QLatin1Char(' ');
    text.truncate(length);
    return text;
  };
  QStringList longEntries;
  for (int i = 0; i < LectureSummaryResult::kMaxListEntries; ++i) longEntries << longText(LectureSummaryResult::kMaxTextLength, i);
  LectureSummaryResult::Fields largest;
  largest.overview = longText(LectureSummaryResult::kMaxOverviewLength, 0);
  largest.keyPoints = longEntries;
  largest.keywords = longEntries;
  largest.examPoints = longEntries;
  largest.manualExamPoints = longEntries;
  largest.counterArguments = longEntries;
  largest.furtherReading = longEntries;
  for (int i = 0; i < LectureSummaryResult::kMaxListEntries; ++i) {
    largest.taskAssignments.append(TaskAssignment(longEntries.at(i), longEntries.at(i), longEntries.at(i)));
    largest.sourceSegmentIds.append(i);
  }
  largest.hasTaskAssignments = true;
  QList<LectureDiagramNode> nodes;
  for (int i = 0; i < LectureDiagram::kMaxNodes; ++i) {
    nodes.append(LectureDiagramNode(longEntries.at(i), longEntries.mid(i, LectureDiagram::kMaxPoints)));
  }
  largest.diagram = LectureDiagram(longEntries.front(), nodes);
  summaries.push_back(addLargeSummary(database, data, "every list and text at its limit", largest));
  return summaries;
}

// A material of the course whose file holds these bytes, imported as an upload is.
qint64 addMaterial(ScreenHarness& screen, qint64 course, const QString& name, const QByteArray& bytes) {
  const QString path = screen.tempPath(QStringLiteral("picked/") + name);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) throw std::runtime_error("cannot write " + path.toStdString());
  file.close();
  const std::shared_ptr<CourseBooksActions> actions = screen.container().read(courseBooksActionsProvider);
  const QList<PickedFile> picked{PickedFile{name, path, std::nullopt}};
  return awaitTask(actions->importPickedFiles(course, picked)).front().id();
}

// The reader's first row, or the single text item of a reader that shows the whole text in one.
bool readerShowsText(QQuickWindow& window) {
  if (shown(findInScene(window, QStringLiteral("readerPiece_0")))) return true;
  QQuickItem* body = findInScene(window, QStringLiteral("readerBody"));
  return shown(body) && !body->property("text").toString().isEmpty();
}

// The flickable of the reader: its list, or the flickable of its scroll view.
QQuickItem* readerFlickable(QQuickWindow& window) {
  QQuickItem* view = findInScene(window, QStringLiteral("readerText"));
  if (view == nullptr) return nullptr;
  if (view->inherits("QQuickFlickable")) return view;
  return view->property("contentItem").value<QQuickItem*>();
}

// The groups of rows a run measures.
struct Groups {
  bool tabs = true;
  bool lecture = true;
  bool knowledge = true;
  bool startup = true;
  bool memory = true;
  bool summary = true;
  bool reader = true;
};

// The groups named by the arguments, all of them without any; nothing for an unknown name.
std::optional<Groups> groupsOf(const QStringList& arguments) {
  if (arguments.isEmpty()) return Groups{};
  Groups groups{false, false, false, false, false, false, false};
  for (const QString& name : arguments) {
    if (name == QLatin1String("tabs")) groups.tabs = true;
    else if (name == QLatin1String("lecture")) groups.lecture = true;
    else if (name == QLatin1String("knowledge")) groups.knowledge = true;
    else if (name == QLatin1String("startup")) groups.startup = true;
    else if (name == QLatin1String("memory")) groups.memory = true;
    else if (name == QLatin1String("summary")) groups.summary = true;
    else if (name == QLatin1String("reader")) groups.reader = true;
    else return std::nullopt;
  }
  return groups;
}

int run(const Groups& groups) {
  if (!ScreenHarness::canRender()) {
    std::fprintf(stderr, "screens_at_scale_bench: %s\n", qPrintable(ScreenHarness::skipReason()));
    return 1;
  }
  std::printf("load average at start %s (%d cores), render loop %s\n", qPrintable(loadAverage()),
              QThread::idealThreadCount(), qgetenv("QSG_RENDER_LOOP").constData());

  ScreenHarness screen(QStringLiteral("en"), {}, ScreenHarness::Ports::real);
  QElapsedTimer building;
  building.start();
  const YearOfLectures data = buildData(screen.database(), screen.container());
  std::printf("data written in %.1f s:", double(building.elapsed()) / 1000);
  for (const char* table : {"courses", "recordings", "lecture_courses", "transcript_segments", "bookmarks",
                            "lecture_summaries", "knowledge_nodes", "quiz_items", "quiz_attempts"}) {
    std::printf(" %s %lld", table, static_cast<long long>(rowCount(*screen.database(), QString::fromLatin1(table))));
  }
  std::printf("\n");

  // The start-up folders: one empty, one with a copy of the full database.
  QTemporaryDir startupDir;
  const QString emptyBase = startupDir.filePath(QStringLiteral("empty"));
  const QString fullBase = startupDir.filePath(QStringLiteral("full"));
  if (groups.startup) {
    const QString fullRoot = dataRootOf(fullBase);
    QDir().mkpath(fullRoot);
    const QString copy = QDir(fullRoot).filePath(AppDatabase::kFileName);
    awaitTask(screen.database()->customStatement(QStringLiteral("VACUUM INTO '%1'").arg(QString(copy).replace(QLatin1Char('\''), QStringLiteral("''")))));
    dataRootOf(emptyBase);
  }

  std::vector<Row> rows;
  std::vector<Row> cpuRows;
  FrameWatch watch(screen.window());
  if (screen.showRootView() == nullptr) throw std::runtime_error("no root view");
  const std::shared_ptr<AppRouter> router = screen.container().read(appRouterProvider);
  const auto settle = [&] {
    waitUntil([&] {
      QQuickItem* stack = findInScene(screen.window(), QStringLiteral("routerStack"));
      return stack != nullptr && !stack->property("busy").toBool();
    });
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
  };
  const auto tap = [&](const QString& name) {
    return [&screen, name] {
      QQuickItem* item = findInScene(screen.window(), name);
      if (item == nullptr) throw std::runtime_error("no " + name.toStdString());
      const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
      QTest::mouseClick(&screen.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    };
  };
  if (!waitUntil([&] { return shown(findInScene(screen.window(), QStringLiteral("recentCourse_%1").arg(data.courseIds.front()))); },
                 std::chrono::seconds(60))) {
    throw std::runtime_error("the Today tab never showed its courses");
  }
  settle();
  Floor floor(screen.engine(), screen.window());

  // The tabs.
  QStringList classesRows;
  for (int i = 0; i < kCourses; ++i) classesRows << data.courseNames.at(i) + QLatin1Char('\n') + data.courseLines.at(i);
  QStringList todayRows;
  for (int i = 0; i < kTodayRecentCourses; ++i) todayRows << data.courseNames.at(i) + QLatin1Char('\n') + l10n::tr().openCourseHub();
  std::vector<double> classes, today, classesFloor, todayFloor;
  // The UI thread's CPU time of each opening, beside the wall-clock times.
  std::vector<double> classesCpu, todayCpu, classesFloorCpu, todayFloorCpu;
  const QString todayFirst = QStringLiteral("recentCourse_%1").arg(data.courseIds.front());
  for (int i = 0; groups.tabs && i < kOpenings; ++i) {
    classes.push_back(watch.firstFrame(tap(QStringLiteral("tab_LecturesPage")),
                                       [&] { return listShowsRows(screen.window(), QStringLiteral("courseList")); }));
    classesCpu.push_back(watch.lastCpuMs());
    settle();
    today.push_back(watch.firstFrame(tap(QStringLiteral("tab_TodayPage")),
                                     [&] { return shown(findInScene(screen.window(), todayFirst)); }));
    todayCpu.push_back(watch.lastCpuMs());
    settle();
    classesFloor.push_back(floor.firstFrame(classesRows));
    classesFloorCpu.push_back(floor.lastCpuMs());
    todayFloor.push_back(floor.firstFrame(todayRows));
    todayFloorCpu.push_back(floor.lastCpuMs());
  }
  if (groups.tabs) {
    rows.push_back({QStringLiteral("Classes tab: tap to the first frame with rows"), median(classes), median(classesFloor), 1.5, QStringLiteral("ms")});
    rows.push_back({QStringLiteral("Today tab: tap to the first frame with rows"), median(today), median(todayFloor), 1.5, QStringLiteral("ms")});
    cpuRows.push_back({QStringLiteral("Classes tab"), median(classesCpu), median(classesFloorCpu), 1.5, QStringLiteral("ms")});
    cpuRows.push_back({QStringLiteral("Today tab"), median(todayCpu), median(todayFloorCpu), 1.5, QStringLiteral("ms")});
  }

  // The lecture of 3 hours.
  const QString lectureRoute = QStringLiteral("/lectures/%1").arg(data.lectureId);
  std::vector<double> lecture, lectureFloor, scrollTimes, scrollFloorTimes, lectureCpu, lectureFloorCpu;
  for (int i = 0; groups.lecture && i < kOpenings; ++i) {
    lecture.push_back(watch.firstFrame([&] { router->push(lectureRoute); },
                                       [&] { return listShowsRows(screen.window(), QStringLiteral("timelineList")); }));
    lectureCpu.push_back(watch.lastCpuMs());
    settle();
    if (i == 0) {
      scrollTimes = watch.scroll(findInScene(screen.window(), QStringLiteral("timelineList")));
      scrollFloorTimes = floor.scrolled(data.segmentTexts);
    }
    router->pop();
    settle();
    lectureFloor.push_back(floor.firstFrame(data.segmentTexts));
    lectureFloorCpu.push_back(floor.lastCpuMs());
  }
  if (groups.lecture) {
    rows.push_back({QStringLiteral("lecture of 3 hours: push to the first frame with the timeline"), median(lecture), median(lectureFloor), 1.5, QStringLiteral("ms")});
    rows.push_back({QStringLiteral("its timeline scrolled: 95th percentile frame"), percentile(scrollTimes, 0.95), percentile(scrollFloorTimes, 0.95), 1.5, QStringLiteral("ms")});
    cpuRows.push_back({QStringLiteral("lecture of 3 hours"), median(lectureCpu), median(lectureFloorCpu), 1.5, QStringLiteral("ms")});
  }

  // The knowledge map and the review tab.
  const QString knowledgeRoute = QStringLiteral("/knowledge/%1").arg(data.knowledgeCourseId);
  std::vector<double> knowledge, review, nodesFloor, knowledgeCpu, reviewCpu, nodesFloorCpu;
  for (int i = 0; groups.knowledge && i < kOpenings; ++i) {
    knowledge.push_back(watch.firstFrame([&] { router->push(knowledgeRoute); }, [&] {
      QQuickItem* map = findInScene(screen.window(), QStringLiteral("knowledgeMap"));
      return shown(map) && shownWithPrefix(map, QStringLiteral("subtopicCard_")) != nullptr;
    }));
    knowledgeCpu.push_back(watch.lastCpuMs());
    settle();
    router->pop();
    settle();
    review.push_back(watch.firstFrame(tap(QStringLiteral("tab_ReviewPage")),
                                      [&] { return listShowsRows(screen.window(), QStringLiteral("reviewList")); }));
    reviewCpu.push_back(watch.lastCpuMs());
    settle();
    tap(QStringLiteral("tab_TodayPage"))();
    settle();
    nodesFloor.push_back(floor.firstFrame(data.nodeTitles));
    nodesFloorCpu.push_back(floor.lastCpuMs());
  }
  if (groups.knowledge) {
    rows.push_back({QStringLiteral("knowledge map of 500 nodes: push to the first frame with rows"), median(knowledge), median(nodesFloor), 1.5, QStringLiteral("ms")});
    rows.push_back({QStringLiteral("review tab: tap to the first frame with rows"), median(review), median(nodesFloor), 1.5, QStringLiteral("ms")});
    cpuRows.push_back({QStringLiteral("knowledge map of 500 nodes"), median(knowledgeCpu), median(nodesFloorCpu), 1.5, QStringLiteral("ms")});
    cpuRows.push_back({QStringLiteral("review tab"), median(reviewCpu), median(nodesFloorCpu), 1.5, QStringLiteral("ms")});
  }

  // Start-up: a first start of each folder makes its files; then the two alternate.
  std::vector<double> full, empty, firstFrames, bareWindow;
  if (groups.startup) {
    startup(emptyBase);
    startup(fullBase);
    for (int i = 0; i < kOpenings; ++i) {
      empty.push_back(startup(emptyBase));
      full.push_back(startup(fullBase));
    }
    rows.push_back({QStringLiteral("start-up to the first frame: full database / empty"), median(full), median(empty), 1.2, QStringLiteral("ms")});
    // The application's first frame at all (empty database) against a bare Qt Quick window's, alternately.
    std::vector<double> appFrames, bareFrames;
    for (int i = 0; i < kStartups; ++i) {
      appFrames.push_back(childFirstFrame({QStringLiteral("--startup-child"), emptyBase, QStringLiteral("any")}));
      bareFrames.push_back(childFirstFrame({QStringLiteral("--bare-child")}));
    }
    rows.push_back({QStringLiteral("start-up to the first frame: application / bare window"), median(appFrames),
                    median(bareFrames), 1.3, QStringLiteral("ms")});
    firstFrames = appFrames;
    bareWindow = bareFrames;
  }

  // Memory: the lecture opened and closed 20 times.
  const auto openAndClose = [&] {
    router->push(lectureRoute);
    waitUntil([&] { return listShowsRows(screen.window(), QStringLiteral("timelineList")); }, std::chrono::seconds(60));
    settle();
    router->pop();
    settle();
    screen.engine().collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    malloc_trim(0);
  };
  qint64 afterFirstKb = 0;
  qint64 afterLastKb = 0;
  if (groups.memory) {
    openAndClose();
    afterFirstKb = residentKb();
    for (int i = 1; i < kMemoryOpenings; ++i) openAndClose();
    afterLastKb = residentKb();
  }

  // Large data: the summaries, against the lecture with its usual summary.
  struct LargeRow {
    QString what;
    double firstMs;
    double longestMs;
    double longestCpuMs;
    double growthMb;
    double peakMb;
  };
  std::vector<LargeRow> largeRows;
  double usualLecture = 0;
  UiThreadProbe::Turns usualTurns;
  if (groups.summary) {
    const std::vector<LargeSummary> summaries = buildLargeSummaries(screen.database(), data);
    // The frame that counts shows the timeline with the summary card, for the usual summary as for the large.
    const auto showsCard = [&] {
      return listShowsRows(screen.window(), QStringLiteral("timelineList")) &&
             shown(findInScene(screen.window(), QStringLiteral("summaryCard")));
    };
    std::vector<double> usual;
    UiThreadProbe usualProbe;
    const qint64 usualStart = monotonicNs();
    for (int i = 0; i < kOpenings; ++i) {
      usual.push_back(watch.firstFrame([&] { router->push(lectureRoute); }, showsCard));
      settle();
      router->pop();
      settle();
    }
    usualProbe.stop(monotonicNs());
    usualTurns = usualProbe.turns(usualStart, monotonicNs());
    usualLecture = median(usual);
    for (const LargeSummary& summary : summaries) {
      const QString route = QStringLiteral("/lectures/%1").arg(summary.lectureId);
      screen.engine().collectGarbage();
      malloc_trim(0);
      const qint64 beforeKb = residentKb();
      resetPeakResident();
      UiThreadProbe probe;
      const qint64 pushed = monotonicNs();
      double ms = 0;
      try {
        ms = watch.firstFrame([&] { router->push(route); }, showsCard);
      } catch (const std::exception& error) {
        std::printf("%s (%lld bytes of JSON): %s; the longest UI-thread turn %.0f ms\n", summary.what,
                    static_cast<long long>(summary.jsonBytes), error.what(), probe.longestTurn(monotonicNs()));
        std::fflush(stdout);
        break;
      }
      const qint64 firstFrameAt = monotonicNs();
      // What the page still does after its first frame counts too: up to the end of the transition
      // and a little after.
      settle();
      const qint64 settled = monotonicNs();
      probe.stop(settled);
      const UiThreadProbe::Turns opening = probe.turns(pushed, settled);
      const UiThreadProbe::Turns before = probe.turns(pushed, firstFrameAt);
      const qint64 afterKb = residentKb();
      const qint64 peakKb = peakResidentKb();
      largeRows.push_back({QStringLiteral("lecture with %1 (%2 MB of JSON)").arg(QLatin1String(summary.what)).arg(double(summary.jsonBytes) / 1e6, 0, 'f', 1),
                           ms, opening.wallMs, opening.cpuMs, double(afterKb - beforeKb) / 1024, double(peakKb - beforeKb) / 1024});
      std::printf("%s: first frame %.1f ms, the longest UI-thread turn %.1f ms (the most UI-thread CPU in one turn %.1f ms; "
                  "up to the first frame %.1f/%.1f ms), resident +%.1f MB (peak +%.1f)\n",
                  qPrintable(largeRows.back().what), ms, opening.wallMs, opening.cpuMs, before.wallMs, before.cpuMs,
                  largeRows.back().growthMb, largeRows.back().peakMb);
      std::printf("  its longest turn ended %.0f ms after the push, %.1f ms after a frame's swap\n",
                  double(opening.wallEndNs - pushed) / 1e6, watch.sinceSwap(opening.wallEndNs));
      std::fflush(stdout);
      router->pop();
      settle();
    }
  }

  // Large data: the materials reader.
  if (groups.reader) {
    QByteArray table;
    table.reserve(7'500'000);
    for (int i = 0; i < 500'000; ++i) table += QByteArray::number(i) + ",21.5,32\n";
    QByteArray line;
    line.reserve(8 * 1024 * 1024);
    for (int i = 0; line.size() < 8 * 1024 * 1024; ++i) line += sentence(i).toUtf8() + ' ';
    line.truncate(8 * 1024 * 1024);
    // A small table first: its opening also holds what any first opening of the page costs (the page's
    // type made, the glyphs of its type), which the large files' rows then leave out.
    QByteArray smallTable;
    for (int i = 0; i < 200; ++i) smallTable += QByteArray::number(i) + ",21.5,32\n";
    const std::vector<std::pair<QString, QByteArray>> files{{QStringLiteral("Small.csv"), smallTable},
                                                            {QStringLiteral("Measurements.csv"), table},
                                                            {QStringLiteral("One line.md"), line}};
    for (const auto& [name, bytes] : files) {
      const qint64 book = addMaterial(screen, data.courseIds.front(), name, bytes);
      const QString route = QStringLiteral("/courses/%1/books/%2/read").arg(data.courseIds.front()).arg(book);
      const QString what = QStringLiteral("reader, %1 (%2 MB)").arg(name).arg(double(bytes.size()) / 1e6, 0, 'f', 1);
      UiThreadProbe probe;
      const qint64 pushed = monotonicNs();
      double first = 0;
      try {
        first = watch.firstFrame([&] { router->push(route); }, [&] { return readerShowsText(screen.window()); });
      } catch (const std::exception& error) {
        std::printf("%s: %s; the longest UI-thread turn %.0f ms\n", qPrintable(what), error.what(), probe.longestTurn(monotonicNs()));
        std::fflush(stdout);
        break;
      }
      QQuickItem* flickable = readerFlickable(screen.window());
      if (flickable == nullptr) throw std::runtime_error("no reader list");
      const qint64 scrollStart = monotonicNs();
      const int jumps = watch.jumpThrough(flickable, 40);
      const qint64 backStart = monotonicNs();
      tap(QStringLiteral("appBarBack"))();
      waitUntil([&] { return router->location() != route; }, std::chrono::minutes(10));
      const double back = double(monotonicNs() - backStart) / 1e6;
      // The page is taken down after the transition: that belongs to Back too.
      settle();
      const qint64 end = monotonicNs();
      probe.stop(end);
      const UiThreadProbe::Turns opening = probe.turns(pushed, scrollStart);
      const UiThreadProbe::Turns scrolling = probe.turns(scrollStart, backStart);
      const UiThreadProbe::Turns closing = probe.turns(backStart, end);
      const UiThreadProbe::Turns all = probe.turns(pushed, end);
      std::printf("%-58s first text %.0f ms, %d jumps to the end in %.0f ms, Back %.0f ms; the longest UI-thread turn %.1f ms "
                  "(the most UI-thread CPU in one turn %.1f ms; wall/CPU: opening %.1f/%.1f, scrolling %.1f/%.1f, Back %.1f/%.1f ms)  aim <= 50 ms  %s\n",
                  qPrintable(what), first, jumps, double(backStart - scrollStart) / 1e6, back, all.wallMs, all.cpuMs, opening.wallMs,
                  opening.cpuMs, scrolling.wallMs, scrolling.cpuMs, closing.wallMs, closing.cpuMs, all.wallMs <= 50 ? "met" : "MISSED");
      std::printf("  its longest turn ended %.0f ms after the push, %.1f ms after a frame's swap\n", double(all.wallEndNs - pushed) / 1e6,
                  watch.sinceSwap(all.wallEndNs));
      std::fflush(stdout);
    }
  }

  // Where the time goes: one more opening of each screen with the UI thread watched.
  std::printf("\nwhere the time goes (one opening each):\n");
  if (groups.tabs) {
    watch.explain("Classes tab", tap(QStringLiteral("tab_LecturesPage")),
                  [&] { return listShowsRows(screen.window(), QStringLiteral("courseList")); });
    settle();
    watch.explain("Today tab", tap(QStringLiteral("tab_TodayPage")), [&] { return shown(findInScene(screen.window(), todayFirst)); });
    settle();
  }
  if (groups.lecture) {
    watch.explain("lecture", [&] { router->push(lectureRoute); },
                  [&] { return listShowsRows(screen.window(), QStringLiteral("timelineList")); });
    settle();
    router->pop();
    settle();
  }
  if (groups.knowledge) {
    watch.explain("knowledge map", [&] { router->push(knowledgeRoute); }, [&] {
      QQuickItem* map = findInScene(screen.window(), QStringLiteral("knowledgeMap"));
      return shown(map) && shownWithPrefix(map, QStringLiteral("subtopicCard_")) != nullptr;
    });
    settle();
    router->pop();
    settle();
    watch.explain("review tab", tap(QStringLiteral("tab_ReviewPage")),
                  [&] { return listShowsRows(screen.window(), QStringLiteral("reviewList")); });
  }

  std::printf("\n%-58s %9s %9s    %8s\n", "what", "screen", "floor", "ratio");
  for (const Row& row : rows) print(row);
  if (!cpuRows.empty()) {
    std::printf("the UI thread's CPU time up to the same first frames (steadier than the wall clock under load):\n");
    for (const Row& row : cpuRows) {
      std::printf("  %-56s %9.1f %9.1f ms %7.2fx\n", qPrintable(row.what), row.screen, row.floor,
                  row.floor > 0 ? row.screen / row.floor : 0);
    }
  }
  if (groups.lecture) {
    const double maxFrame = scrollTimes.empty() ? 0 : *std::max_element(scrollTimes.begin(), scrollTimes.end());
    const double maxFloorFrame = scrollFloorTimes.empty() ? 0 : *std::max_element(scrollFloorTimes.begin(), scrollFloorTimes.end());
    std::printf("%-58s %9.1f %9.1f ms  (%zu and %zu frames)  aim <= 50 ms  %s\n", "its timeline scrolled: longest frame",
                maxFrame, maxFloorFrame, scrollTimes.size(), scrollFloorTimes.size(), maxFrame <= 50 ? "met" : "MISSED");
  }
  if (groups.memory) {
    const double growthMb = double(afterLastKb - afterFirstKb) / 1024;
    std::printf("%-58s %9.1f MB after the first, %.1f MB after the 20th: growth %.1f MB  aim <= 5 MB  %s\n",
                "memory: the lecture opened and closed 20 times", double(afterFirstKb) / 1024, double(afterLastKb) / 1024,
                growthMb, growthMb <= 5 ? "met" : "MISSED");
  }
  if (groups.summary) {
    std::printf("%-58s %9.1f ms (the usual lecture, median of %d); longest turn %.1f ms (CPU %.1f ms) over its openings and closings\n",
                "lecture with its usual summary", usualLecture, kOpenings, usualTurns.wallMs, usualTurns.cpuMs);
    for (const LargeRow& row : largeRows) {
      const double ratio = usualLecture > 0 ? row.firstMs / usualLecture : 0;
      std::printf("%-58s %9.1f ms %7.2fx  aim <= 1.5x  %s; longest turn %.1f ms (CPU %.1f ms)  aim <= 50 ms  %s; "
                  "resident +%.1f MB (peak +%.1f)  aim <= 100 MB  %s\n",
                  qPrintable(row.what), row.firstMs, ratio, ratio <= 1.5 ? "met" : "MISSED", row.longestMs, row.longestCpuMs,
                  row.longestMs <= 50 ? "met" : "MISSED", row.growthMb, row.peakMb, row.peakMb <= 100 ? "met" : "MISSED");
    }
  }
  const auto samples = [](const char* name, const std::vector<double>& values) {
    std::printf("  %s:", name);
    for (const double value : values) std::printf(" %.1f", value);
    std::printf("\n");
  };
  std::printf("samples (ms; empty for a group not measured):\n");
  samples("classes", classes);
  samples("classes floor", classesFloor);
  samples("today", today);
  samples("today floor", todayFloor);
  samples("lecture", lecture);
  samples("lecture floor", lectureFloor);
  samples("knowledge", knowledge);
  samples("review", review);
  samples("500-row floor", nodesFloor);
  samples("start-up full", full);
  samples("start-up empty", empty);
  samples("first frame", firstFrames);
  samples("bare window", bareWindow);
  std::printf("load average at the end %s\n", qPrintable(loadAverage()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The scene is read and rendered on one thread, so that the frame that shows rows is known exactly.
  qputenv("QSG_RENDER_LOOP", "basic");
  if (argc >= 3 && qstrcmp(argv[1], "--startup-child") == 0) return startupChild(argc, argv);
  if (argc >= 2 && qstrcmp(argv[1], "--bare-child") == 0) return bareChild(argc, argv);
  QGuiApplication application(argc, argv);
  try {
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const std::optional<Groups> groups = groupsOf(arguments);
    if (!groups) {
      std::fprintf(stderr, "usage: screens_at_scale_bench [tabs] [lecture] [knowledge] [startup] [memory] [summary] [reader]\n");
      return 2;
    }
    return run(*groups);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "screens_at_scale_bench: %s\n", error.what());
    return 1;
  }
}
