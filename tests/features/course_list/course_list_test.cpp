// The course list tab over the real database and the real course actions: its rows and tiles, and the
// flows that add, rename and delete a course through scripted dialogs, with their failures.

#include "data/database_providers.h"
#include "data/database_seed.h"
#include "features/course_list/presentation/course_tile_rules.h"
#include "features/course_list/presentation/course_tile_view_model.h"
#include "features/course_list/presentation/lectures_view_model.h"
#include "features/course_list/widgets/course_list_dialogs.h"
#include "l10n/l10n.h"
#include "models/course_providers.h"

#include "course_screen_fixture.h"

#include "support/gate.h"

#include <gtest/gtest.h>

#include <QVariantMap>

#include <functional>

using test_support::awaitTask;
using test_support::CourseScreenTest;
using test_support::Gate;
using test_support::rowCount;
using test_support::ScriptedDialogPort;
using test_support::waitUntil;

namespace {

// Builds a completed lecture in which just the id and the title vary. The rows of a test share one
// timestamp, so it is their place in the vector, not a date, that tells which is newest.
Recording lectureRow(qint64 id, const QString& title) {
  return Recording(id, 1, 1, title, QStringLiteral("lecture"), 0, QString(), QStringLiteral("en"), false, QString(),
                   QStringLiteral("completed"), QDateTime::fromSecsSinceEpoch(1'700'000'000), std::nullopt);
}

// The expected lines come from the same localisation calls the code under test would use, so this
// checks which message is chosen and with which count and title, not its wording in some language.
TEST(CourseTileRules, TheLineCountsTheLecturesAndNamesTheNewest) {
  const AppLocalizations& t = l10n::tr();
  const struct {
    const char* name;
    // Newest first: courseTileLine takes the title from the front and does not sort.
    std::vector<Recording> lectures;
    QString line;
  } cases[] = {
      {"none (also while they load)", {}, t.lectureCount(0)},
      {"one", {lectureRow(1, QStringLiteral("Week 1"))}, t.lectureCountLatest(1, QStringLiteral("Week 1"))},
      {"the first is the newest",
       {lectureRow(3, QStringLiteral("Week 3")), lectureRow(2, QStringLiteral("Week 2")), lectureRow(1, QStringLiteral("Week 1"))},
       t.lectureCountLatest(3, QStringLiteral("Week 3"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(courseTileLine(c.lectures), c.line);
  }
}

// The three inequalities are needed because the loop alone would also pass if a single accent were
// returned for all positions.
TEST(CourseTileRules, AccentsRepeatEveryThreeTiles) {
  EXPECT_NE(accentFor(0), accentFor(1));
  EXPECT_NE(accentFor(1), accentFor(2));
  EXPECT_NE(accentFor(0), accentFor(2));
  // Position 7, for example, has to give the accent of 7 % 3 = 1.
  for (int position = 0; position < 9; ++position) EXPECT_EQ(accentFor(position), accentFor(position % 3)) << position;
}

TEST(CourseDraft, TrimsTheTextsAndRefusesABlankName) {
  EXPECT_EQ(courseDraftFrom(QStringLiteral("  Algebra \n"), QStringLiteral(" Prof. Lin "), QStringLiteral("\tWeek 1\n")),
            (CourseDraft{QStringLiteral("Algebra"), QStringLiteral("Prof. Lin"), QStringLiteral("Week 1")}));
  // Professor and syllabus may stay empty; just the name is required.
  EXPECT_EQ(courseDraftFrom(QStringLiteral("Algebra"), QString(), QString()),
            (CourseDraft{QStringLiteral("Algebra"), QString(), QString()}));
  // The name trims to nothing, so there is no draft, although a professor was entered.
  EXPECT_EQ(courseDraftFrom(QStringLiteral(" \t "), QStringLiteral("Prof. Lin"), QString()), std::nullopt);
  // The dialog's answer: a map of the three texts; anything else is no draft.
  EXPECT_EQ(courseDraftFromAnswer(QVariantMap{{QStringLiteral("name"), QStringLiteral(" Algebra ")}}),
            (CourseDraft{QStringLiteral("Algebra"), QString(), QString()}));
  // A bare string is not a map, so it is refused even though its text would make a valid name.
  EXPECT_EQ(courseDraftFromAnswer(QVariant(QStringLiteral("Algebra"))), std::nullopt);
}

class CourseListTest : public CourseScreenTest {
 protected:
  // The view model is built over the container, so it goes before the base class tears down. Left
  // to the member's own destructor, it would still exist while the base tears down.
  void TearDown() override {
    viewModel_.reset();
    CourseScreenTest::TearDown();
  }

  // Built at first use, so a test can add rows, or swap the container through makeScreenContainer,
  // beforehand. A view model made earlier would still be tied to the container it was given.
  LecturesViewModel& viewModel() {
    if (!viewModel_) viewModel_ = std::make_unique<LecturesViewModel>(*container_);
    return *viewModel_;
  }

  // The course's row: name, professor, syllabus; empty when there is none.
  QStringList courseRow(qint64 id) {
    const SqlResult result = awaitTask(database_->customSelect(
        QStringLiteral("SELECT name, professor_name, syllabus_text FROM courses WHERE id = ?"), {SqlValue(id)}));
    // An empty list stands for a missing row; the delete test relies on it to see that the course
    // is gone.
    if (result.rows.empty()) return {};
    return {result.rows.at(0).at(0).text(), result.rows.at(0).at(1).text(), result.rows.at(0).at(2).text()};
  }
  qint64 courseCount() { return rowCount(*database_, QStringLiteral("courses")); }
  // Rows changed on the database's connection since it opened.
  qint64 changes() {
    // SQLite counts an UPDATE that stores the value already there, so two equal readings prove
    // that no write took place, which comparing the stored names could not show.
    const SqlResult result = awaitTask(database_->customSelect(QStringLiteral("SELECT total_changes()")));
    return result.rows.at(0).at(0).integer();
  }
  QList<QVariantMap> rowsShown() {
    // Waits just for the loading to end, not for a later refresh. A test that expects changed rows
    // therefore wraps this call in its own waitUntil. A timeout is recorded as a failure, but the
    // rows are still returned.
    EXPECT_TRUE(waitUntil([&] { return !viewModel().courses()->loading(); }));
    return viewModel().courses()->rows();
  }

  // Held by pointer so that a test can end the page's life in the middle of a flow.
  std::unique_ptr<LecturesViewModel> viewModel_;
};

// The courses are added oldest first, so the list has to come back reversed: row 0 is ids.at(3)
// and row 3 is ids.at(0).
TEST_F(CourseListTest, RowsAreTheCoursesNewestFirstWithTheirAccents) {
  std::vector<qint64> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(addCourse(QStringLiteral("Course %1").arg(i), i));
  const QList<QVariantMap> rows = rowsShown();
  ASSERT_EQ(rows.size(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows.at(i).value(QStringLiteral("courseId")).toLongLong(), ids.at(3 - i));
    EXPECT_EQ(rows.at(i).value(QStringLiteral("name")).toString(), QStringLiteral("Course %1").arg(3 - i));
  }
  // The fourth tile takes the first one's accent.
  EXPECT_EQ(rows.at(3).value(QStringLiteral("accent")).value<QColor>(), rows.at(0).value(QStringLiteral("accent")).value<QColor>());
  // Without this, one accent shared by all rows would pass the check above.
  EXPECT_NE(rows.at(1).value(QStringLiteral("accent")).value<QColor>(), rows.at(0).value(QStringLiteral("accent")).value<QColor>());

  viewModel().openCourse(ids.at(2));
  // Comparing the whole list of calls also shows that nothing else was navigated to.
  EXPECT_EQ(nav_->calls(), QStringList{QStringLiteral("push /courses/%1").arg(ids.at(2))});
}

// The deleted lecture has the latest time, so if it were not filtered out the line would name it
// and count 3 instead of 2.
TEST_F(CourseListTest, ATileNamesTheNewestOfItsListedLectures) {
  const qint64 empty = addCourse(QStringLiteral("Empty"));
  const qint64 full = addCourse(QStringLiteral("Full"));
  link(addRecording(QStringLiteral("Week 1"), 1), full);
  link(addRecording(QStringLiteral("Week 2"), 2), full);
  link(addRecording(QStringLiteral("Deleted week"), 3, /*deleted=*/true), full);

  CourseTileViewModel emptyTile(*container_);
  // Before the lectures load the line counts none.
  EXPECT_EQ(emptyTile.line(), l10n::tr().lectureCount(0));
  emptyTile.setCourseId(empty);
  CourseTileViewModel fullTile(*container_);
  fullTile.setCourseId(full);
  // The lectures load asynchronously, so right after the id is set the line still counts none.
  EXPECT_EQ(fullTile.line(), l10n::tr().lectureCount(0));
  const QString expected = l10n::tr().lectureCountLatest(2, QStringLiteral("Week 2"));
  ASSERT_TRUE(waitUntil([&] { return fullTile.line() == expected; })) << fullTile.line().toStdString();
  // Checked once the other tile has loaded, so lectures counted for the wrong course would show
  // here.
  EXPECT_EQ(emptyTile.line(), l10n::tr().lectureCount(0));

  // A lecture assigned through the actions shows at once.
  const qint64 week3 = addRecording(QStringLiteral("Week 3"), 4);
  // Goes through the course actions, and the test neither reloads nor rebuilds the tile, so the
  // new line has to reach a tile that is already showing.
  awaitTask(container_->read(courseActionsProvider)->assignLecture(empty, week3));
  EXPECT_TRUE(waitUntil([&] { return emptyTile.line() == l10n::tr().lectureCountLatest(1, QStringLiteral("Week 3")); }))
      << emptyTile.line().toStdString();
}

TEST_F(CourseListTest, ACreatedCourseIsStoredTrimmedAndItsHubOpens) {
  // Loads the list while it is empty, so the row read after the create has to come from a refresh.
  EXPECT_TRUE(rowsShown().isEmpty());
  // Answers are queued before the flow starts, because the scripted port hands them out when the
  // flow asks.
  dialogs_->answerNextView(QVariantMap{{QStringLiteral("name"), QStringLiteral("  Data Structures ")},
                                       {QStringLiteral("professor"), QStringLiteral(" Prof. Wang\n")},
                                       {QStringLiteral("syllabus"), QStringLiteral("\nWeek 1: lists\nWeek 2: trees  ")}});
  awaitTask(viewModel().createCourse());

  ASSERT_EQ(dialogs_->viewsShown().size(), 1);
  EXPECT_EQ(dialogs_->viewsShown().at(0).name, QString::fromLatin1(kCreateCourseDialog));
  ASSERT_EQ(courseCount(), 1);
  // value(0) on an empty list gives an empty map and so id 0, which fails the checks below instead
  // of reading out of range.
  const qint64 id = rowsShown().value(0).value(QStringLiteral("courseId")).toLongLong();
  // Trimming takes the outer line breaks and spaces; the break between the two weeks stays.
  EXPECT_EQ(courseRow(id), (QStringList{QStringLiteral("Data Structures"), QStringLiteral("Prof. Wang"),
                                        QStringLiteral("Week 1: lists\nWeek 2: trees")}));
  EXPECT_EQ(nav_->calls(), QStringList{QStringLiteral("push /courses/%1").arg(id)});
  EXPECT_TRUE(snacks_->shown().isEmpty());

  // Cancelled: nothing is written or opened.
  dialogs_->answerNextView(std::nullopt);
  awaitTask(viewModel().createCourse());
  // Both counts are still those left by the first create.
  EXPECT_EQ(courseCount(), 1);
  EXPECT_EQ(nav_->calls().size(), 1);
}

TEST_F(CourseListTest, AFailedCreateShowsAddFailed) {
  // The list loads before the database closes, so the failure comes from the create and not from
  // the first load.
  EXPECT_TRUE(rowsShown().isEmpty());
  database_->close();
  dialogs_->answerNextView(QVariantMap{{QStringLiteral("name"), QStringLiteral("Algebra")}});
  awaitTask(viewModel().createCourse());
  ASSERT_EQ(snacks_->shown().size(), 1);
  const SnackRequest& snack = snacks_->shown().at(0);
  // Formatting the message with an empty error gives its fixed part, which the snack must start
  // with; the next check asks for more text after it.
  EXPECT_TRUE(snack.text.startsWith(l10n::tr().addFailed(QString()))) << snack.text.toStdString();
  EXPECT_GT(snack.text.size(), l10n::tr().addFailed(QString()).size()) << "the error's text follows";
  EXPECT_EQ(snack.style, SnackStyle::error);
  EXPECT_TRUE(nav_->calls().isEmpty());
}

// Order matters here: the flow must be stopped at the gate, then the page goes, and just then the
// gate opens. The write has to finish without the page, while navigation and snacks are dropped.
TEST_F(CourseListTest, ACourseCreatedAfterThePageWentIsWrittenAndNotOpened) {
  // The one-time seeding, which the create awaits first, finishes only when the test says so.
  auto seeded = std::make_shared<Gate>();
  makeScreenContainer({databaseInitProvider.overrideWith([seeded](rx::Ref& ref) -> QCoro::Task<void> {
    // A coroutine lambda's captures live in the lambda object, not in the coroutine frame. The
    // local copy keeps the gate alive across the suspension.
    const std::shared_ptr<Gate> gate = seeded;
    // Read before the first co_await, while ref is sure to be valid.
    const std::shared_ptr<AppDatabase> database = ref.watch(databaseProvider);
    co_await *gate;
    // The real seeding still runs, so the course gets the workspace it belongs to.
    co_await ensureDefaultWorkspace(*database);
  })});
  dialogs_->answerNextView(QVariantMap{{QStringLiteral("name"), QStringLiteral("Algebra")}});
  // Kept rather than awaited: it cannot finish until the gate opens further down.
  QCoro::Task<void> create = viewModel().createCourse();
  ASSERT_TRUE(waitUntil([&] { return dialogs_->viewsShown().size() == 1 && seeded->waiting() >= 1; }));
  // The condition stays false, so this is a plain pause of 50 ms and its result is of no interest.
  waitUntil([] { return false; }, std::chrono::milliseconds(50));  // the dialog's answer reaches the write
  viewModel_.reset();  // the page goes; its context is unmounted
  seeded->open();
  awaitTask(std::move(create));

  EXPECT_EQ(courseCount(), 1);
  EXPECT_TRUE(nav_->calls().isEmpty());
  EXPECT_TRUE(snacks_->shown().isEmpty());
}

// Four long presses run in turn: the same name, another name, a cancelled text dialog and a
// dismissed sheet. Just the second may change the database.
TEST_F(CourseListTest, RenameAsksWithTheFieldsLabelAndWritesOnlyAnotherName) {
  const qint64 id = addCourse(QStringLiteral("Algebra"));
  ASSERT_EQ(rowsShown().size(), 1);

  // The same name after trimming (the dialog trims its answer): nothing is written.
  dialogs_->answerNextView(QStringLiteral("rename"));
  dialogs_->answerNextText(QStringLiteral("Algebra"));
  // Taken after the course was added, so that insert is not counted.
  const qint64 before = changes();
  awaitTask(viewModel().onCourseLongPress(id, QStringLiteral("Algebra")));
  EXPECT_EQ(changes(), before);

  ASSERT_EQ(dialogs_->viewsShown().size(), 1);
  const NamedViewRequest& sheet = dialogs_->viewsShown().at(0);
  EXPECT_EQ(sheet.name, QString::fromLatin1(kCourseListActionsSheet));
  EXPECT_EQ(sheet.arguments.value(QStringLiteral("name")).toString(), QStringLiteral("Algebra"));
  ASSERT_EQ(dialogs_->textsShown().size(), 1);
  const AppLocalizations& t = l10n::tr();
  // Fields left unset here keep their defaults, and the comparison below covers the request as a
  // whole.
  TextInputRequest expected;
  expected.title = t.editCourseName();
  expected.label = t.courseName();
  expected.initialText = QStringLiteral("Algebra");
  expected.cancelLabel = t.cancel();
  expected.confirmLabel = t.save();
  expected.emptyError = t.enterCourseName();
  expected.maxLength = 80;
  EXPECT_EQ(dialogs_->textsShown().at(0), expected);

  // Another name is written, and the list follows.
  dialogs_->answerNextView(QStringLiteral("rename"));
  dialogs_->answerNextText(QStringLiteral("Linear Algebra"));
  awaitTask(viewModel().onCourseLongPress(id, QStringLiteral("Algebra")));
  EXPECT_EQ(courseRow(id).value(0), QStringLiteral("Linear Algebra"));
  // rowsShown may still return the old rows just after the write, hence the outer wait.
  EXPECT_TRUE(waitUntil([&] { return rowsShown().value(0).value(QStringLiteral("name")) == QStringLiteral("Linear Algebra"); }));

  // A cancelled rename and a dismissed sheet write nothing.
  dialogs_->answerNextView(QStringLiteral("rename"));
  dialogs_->answerNextText(std::nullopt);
  // Used by the second of the two presses below; the first takes the "rename" and the empty text
  // answer.
  dialogs_->answerNextView(std::nullopt);
  const qint64 afterRename = changes();
  awaitTask(viewModel().onCourseLongPress(id, QStringLiteral("Linear Algebra")));
  awaitTask(viewModel().onCourseLongPress(id, QStringLiteral("Linear Algebra")));
  EXPECT_EQ(changes(), afterRename);
  // One text dialog for each of the three "rename" answers; the dismissed sheet opens none.
  EXPECT_EQ(dialogs_->textsShown().size(), 3);
  EXPECT_TRUE(dialogs_->shown().isEmpty()) << "no delete confirmation";
  EXPECT_TRUE(snacks_->shown().isEmpty());
}

TEST_F(CourseListTest, DeleteAsksAndOnlyItsConfirmButtonDeletes) {
  const qint64 id = addCourse(QStringLiteral("Algebra"));
  // A second course shows that the delete removes one row and not the table's content.
  const qint64 other = addCourse(QStringLiteral("Biology"), 1);
  ASSERT_EQ(rowsShown().size(), 2);

  // False is the cancel button and the empty value a dialog dismissed without an answer; both must
  // keep the course.
  for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
    dialogs_->answerNextView(QStringLiteral("delete"));
    dialogs_->answerNext(answer);
    awaitTask(viewModel().onCourseLongPress(id, QStringLiteral("Algebra")));
    EXPECT_EQ(courseRow(id).value(0), QStringLiteral("Algebra"));
  }
  const AppLocalizations& t = l10n::tr();
  ASSERT_EQ(dialogs_->shown().size(), 2);
  const ConfirmDialogRequest expected{.title = t.deleteNamedConfirm(QStringLiteral("Algebra")),
                                      .body = t.deleteCourseBody2(),
                                      .cancelLabel = t.cancel(),
                                      .confirmLabel = t.deleteLabel(),
                                      .destructive = false};
  EXPECT_EQ(dialogs_->shown().at(0), expected);

  dialogs_->answerNextView(QStringLiteral("delete"));
  dialogs_->answerNext(true);
  awaitTask(viewModel().onCourseLongPress(id, QStringLiteral("Algebra")));
  EXPECT_TRUE(courseRow(id).isEmpty());
  EXPECT_EQ(courseRow(other).value(0), QStringLiteral("Biology"));
  EXPECT_TRUE(waitUntil([&] { return rowsShown().size() == 1; }));
  EXPECT_TRUE(dialogs_->textsShown().isEmpty()) << "no rename dialog";
}

TEST_F(CourseListTest, AFailedRenameOrDeleteIsReportedAsAPlainSnack) {
  const qint64 id = addCourse(QStringLiteral("Algebra"));
  ASSERT_EQ(rowsShown().size(), 1);
  // Closed once the list is loaded, so that the snacks below come from the two actions.
  database_->close();

  const struct {
    const char* action;
    // Queues the second answer, which differs by action: a text for the rename, a yes for the
    // delete.
    std::function<void(ScriptedDialogPort&)> answers;
  } cases[] = {
      {"rename", [](ScriptedDialogPort& dialogs) { dialogs.answerNextText(QStringLiteral("Geometry")); }},
      {"delete", [](ScriptedDialogPort& dialogs) { dialogs.answerNext(true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    // The recorder keeps snacks across the cases, so each case expects one more than before: 0 to
    // 1, then 1 to 2.
    const qsizetype before = snacks_->shown().size();
    dialogs_->answerNextView(QString::fromLatin1(c.action));
    c.answers(*dialogs_);
    // Through the page's own entry, whose flow runner reports what ends a flow.
    viewModel().courseLongPressed(id, QStringLiteral("Algebra"));
    // courseLongPressed gives no task to await, so the test polls for its snack.
    ASSERT_TRUE(waitUntil([&] { return snacks_->shown().size() == before + 1; }));
    const SnackRequest& snack = snacks_->shown().last();
    EXPECT_FALSE(snack.text.isEmpty());
    // Unlike a failed create, which uses the error style.
    EXPECT_EQ(snack.style, SnackStyle::plain);
    EXPECT_EQ(snack.duration, SnackDuration::standard);
  }
  EXPECT_TRUE(nav_->calls().isEmpty());
}

}  // namespace
