// The review tab, the quiz scope sheet and the quiz session as their view models run them: on a real
// database in a temporary data root with the real quiz actions and learner model, navigation and snacks
// recorded and the sheet's answer scripted.

#include "core/rx/flows_in_flight.h"
#include "features/review/presentation/quiz_session_view_model.h"
#include "features/review/presentation/review_course_card_view_model.h"
#include "features/review/presentation/review_view_model.h"
#include "l10n/l10n.h"
#include "models/course_providers.h"
#include "models/quiz_providers.h"
#include "shared/dialogs/quiz_scope_sheet.h"
#include "shared/dialogs/quiz_scope_sheet_view_model.h"

#include "../course_list/course_screen_fixture.h"
#include "review_fixture.h"

#include "support/app_locale_guard.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJSEngine>

using test_support::addAnswer;
using test_support::addDuePoints;
using test_support::addExamPoint;
using test_support::addExamRoot;
using test_support::addQuestion;
using test_support::addQuestions;
using test_support::addSummarisedLecture;
using test_support::allowAnswers;
using test_support::answersStored;
using test_support::AppLocaleGuard;
using test_support::awaitTask;
using test_support::CourseScreenTest;
using test_support::FakeViewContext;
using test_support::InMemoryPreferenceStore;
using test_support::QuestionSpec;
using test_support::refuseAnswers;
using test_support::waitUntil;

namespace {

// Each test fills the database, opens a view model on the shared container and checks what it
// exposes, what was stored and which navigation calls and snacks were recorded. Loading and
// storing finish later than the calls that start them, so tests wait on a condition before they
// compare. openSession puts one live session into the `session` member, and answer, submitAndWait
// and optionStates work on that member, so a session has to be open before they are called. The
// scope sheet tests extend the same fixture with a course of two lectures.
class ReviewFlowTest : public CourseScreenTest {
 protected:
  // The session is a member of this derived fixture, so left alone it would be destroyed only
  // after TearDown, later than the base class cleanup of what it was built on. Resetting it here
  // puts it first.
  void TearDown() override {
    session.reset();
    // An answer the closed session is still storing (its learner model, then the readers it reloads)
    // ends before the container and the database go.
    EXPECT_TRUE(waitUntil([] { return rx::flowsInFlight() == 0; }));
    // Also reached when the wait above runs out: EXPECT_TRUE records the failure and goes on,
    // where an ASSERT would return and skip the base class teardown.
    CourseScreenTest::TearDown();
  }

  AppDatabase& db() { return *database_; }

  // A course with `count` single-answer questions on one exam point ("Alpha" wrong, "Beta" right).
  qint64 courseWithQuestions(const QString& name, int count, std::vector<qint64>* items = nullptr) {
    const qint64 course = addCourse(name);
    const qint64 root = addExamRoot(db(), course);
    const qint64 point = addExamPoint(db(), course, root, QStringLiteral("Point"));
    // All questions hang on the one point, so such a course has at most one due point and one
    // learner state, however many questions it gets. The ids handed out through `items` replace
    // what the vector held.
    const std::vector<qint64> ids = addQuestions(db(), point, count);
    if (items != nullptr) *items = ids;
    return course;
  }

  // The new session is built before the previous one is destroyed by the assignment, and a
  // reference returned earlier dangles from then on. The wait ends when loading is over, whether
  // it brought questions, none, or an error; callers check which.
  QuizSessionViewModel& openSession(const QVariantMap& arguments) {
    session = std::make_unique<QuizSessionViewModel>(*container_);
    session->setRouteArguments(arguments);
    EXPECT_TRUE(waitUntil([&] { return !session->loading(); }));
    return *session;
  }
  // Submits the chosen options and waits until the answer is stored (or its failure shown).
  void submitAndWait() {
    // Both counts are read before submitting, so that the wait measures the change made by this
    // one answer.
    const qint64 before = answersStored(db());
    const qsizetype snacksBefore = snacks_->shown().size();
    session->submit();
    // A refused answer never raises the stored count, so the snack is the second way out of the
    // wait. A failing ASSERT returns from this helper only; the calling test runs on.
    ASSERT_TRUE(waitUntil([&] { return answersStored(db()) > before || snacks_->shown().size() > snacksBefore; }));
  }
  // Chooses option `index`, then submits.
  void answer(int index) {
    // On a single choice question this may follow an earlier choice of the same option, which
    // stays chosen. On a multiple choice question it would untick that option.
    session->choose(index);
    submitAndWait();
  }
  // The condition is never true, so this waits out the full 200 ms. Tests call it before checking
  // that something did not happen, to give a late write or snack time to show up.
  static void settle() { waitUntil([] { return false; }, std::chrono::milliseconds(200)); }
  QStringList optionStates() const {
    QStringList states;
    for (const QVariantMap& row : session->options()->rows()) states << row.value("optionState").toString();
    return states;
  }

  // As a member it is in place before SetUp and holds through TearDown. It is declared before
  // `session`, so it is also destroyed after it.
  AppLocaleGuard english_{QStringLiteral("en")};
  std::unique_ptr<QuizSessionViewModel> session;
};

// ---- review tab ----

TEST_F(ReviewFlowTest, WithoutACourseTheTabShowsItsEmptyView) {
  ReviewViewModel review(*container_);
  // Zero rows alone would not tell a finished load from one still under way, so the end of loading
  // is awaited first.
  ASSERT_TRUE(waitUntil([&] { return !review.courses()->loading(); }));
  EXPECT_EQ(review.courses()->count(), 0);
  EXPECT_TRUE(review.courses()->error().isEmpty());
}

TEST_F(ReviewFlowTest, EachCardShowsItsCoursesNumbers) {
  std::vector<qint64> items;
  const qint64 practised = courseWithQuestions(QStringLiteral("Biology"), 12, &items);
  // Items 0 to 2 are answered right, 3 and 4 wrong: 5 answers, 3 of them right, which makes the 60
  // percent expected below.
  for (int i = 0; i < 5; ++i) addAnswer(db(), items.at(std::size_t(i)), i < 3);
  const qint64 fresh = addCourse(QStringLiteral("History"), 5);
  addDuePoints(fresh, 0);

  ReviewViewModel review(*container_);
  ASSERT_TRUE(waitUntil([&] { return review.courses()->count() == 2; }));
  // The course list's order: newest first.
  EXPECT_EQ(review.courses()->rows().at(0).value("courseId").toLongLong(), fresh);
  EXPECT_EQ(review.courses()->rows().at(1).value("name").toString(), QStringLiteral("Biology"));

  ReviewCourseCardViewModel card(*container_);
  // Without a course id the card has nothing to count, so it shows the loading text and cannot
  // start.
  EXPECT_EQ(card.statsLine(), l10n::tr().loading());
  EXPECT_FALSE(card.canStart());
  card.setCourseId(practised);
  ASSERT_TRUE(waitUntil([&] { return card.statsLine() != l10n::tr().loading(); }));
  EXPECT_EQ(card.statsLine(), l10n::tr().reviewStatsWithAccuracy(12, 5, 60));
  EXPECT_TRUE(card.canStart());
  // The one exam point has no learner state: due.
  ASSERT_TRUE(waitUntil([&] { return card.dueHighlighted(); }));
  EXPECT_EQ(card.dueText(), l10n::tr().dueToday(1));

  ReviewCourseCardViewModel empty(*container_);
  empty.setCourseId(fresh);
  ASSERT_TRUE(waitUntil([&] { return empty.statsLine() != l10n::tr().loading(); }));
  // With no answer there is no accuracy to show, so the line has the form without a percentage.
  // Without a question there is nothing to start either.
  EXPECT_EQ(empty.statsLine(), l10n::tr().reviewStats(0, 0));
  EXPECT_FALSE(empty.canStart());
  EXPECT_EQ(empty.dueText(), l10n::tr().nothingDue());
  EXPECT_FALSE(empty.dueHighlighted());
}

TEST_F(ReviewFlowTest, ACardFollowsTheAnswersOfASession) {
  const qint64 course = courseWithQuestions(QStringLiteral("Biology"), 3);
  ReviewCourseCardViewModel card(*container_);
  card.setCourseId(course);
  // The starting values have to be on the card before the session opens; otherwise the later
  // checks could not show that the answers changed them.
  ASSERT_TRUE(waitUntil([&] { return card.statsLine() == l10n::tr().reviewStats(3, 0) && card.dueHighlighted(); }));

  openSession({{"courseId", course}, {"dueOnly", false}});
  answer(1);  // right
  // The answer invalidated the statistics and the due count; the card follows while it lives.
  EXPECT_TRUE(waitUntil([&] { return card.statsLine() == l10n::tr().reviewStatsWithAccuracy(3, 1, 100); }))
      << card.statsLine().toStdString();
  // The only point was due for lack of a learner state. Storing the answer gives it one, and the
  // card stops counting it.
  EXPECT_TRUE(waitUntil([&] { return card.dueText() == l10n::tr().nothingDue(); })) << card.dueText().toStdString();
  session->next();
  answer(0);  // wrong
  // One right and one wrong answer: 1 of 2 is 50 percent, while the number of questions stays 3.
  EXPECT_TRUE(waitUntil([&] { return card.statsLine() == l10n::tr().reviewStatsWithAccuracy(3, 2, 50); }))
      << card.statsLine().toStdString();
}

// ---- scope sheet ----

class ScopeSheetTest : public ReviewFlowTest {
 protected:
  // A course with two lectures whose summaries name points holding 4 and 6 questions.
  void SetUp() override {
    // The base SetUp comes first, because the rows below need the open database.
    ReviewFlowTest::SetUp();
    course = addCourse(QStringLiteral("Biology"));
    const qint64 root = addExamRoot(db(), course);
    const qint64 cells = addExamPoint(db(), course, root, QStringLiteral("Cells"));
    const qint64 genes = addExamPoint(db(), course, root, QStringLiteral("Genes"));
    // The two counts differ so that a label tells which lectures it covers: 4, 6, or 10 for both.
    addQuestions(db(), cells, 4);
    addQuestions(db(), genes, 6);
    older = addSummarisedLecture(db(), course, QStringLiteral("Week 1"), 0, {QStringLiteral("Cells")});
    // The larger number makes this the later lecture. The spaces around the name are deliberate:
    // the lecture must still find the point "Genes" and its 6 questions.
    newer = addSummarisedLecture(db(), course, QStringLiteral("Week 2"), 60, {QStringLiteral(" Genes ")});
  }

  // Works like openSession: opening another sheet or resetting `sheet` ends the life of the
  // reference returned here.
  QuizScopeSheetViewModel& openSheet(qint64 courseId) {
    sheet = std::make_unique<QuizScopeSheetViewModel>(*container_);
    sheet->setCourseId(courseId);
    EXPECT_TRUE(waitUntil([&] { return !sheet->loading(); }));
    return *sheet;
  }
  QList<bool> ticks() const {
    QList<bool> ticks;
    for (const QVariantMap& row : sheet->lectures()->rows()) ticks << row.value("chosen").toBool();
    return ticks;
  }

  qint64 course = 0;
  qint64 older = 0;
  qint64 newer = 0;
  std::unique_ptr<QuizScopeSheetViewModel> sheet;
};

TEST_F(ScopeSheetTest, EveryLectureIsChosenAtFirstAndStartingAtOnceTakesTheWholeCourse) {
  QuizScopeSheetViewModel& view = openSheet(course);
  ASSERT_TRUE(view.hasScopes());
  const QList<QVariantMap>& rows = view.lectures()->rows();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows.at(0).value("recordingId").toLongLong(), newer);
  EXPECT_EQ(rows.at(0).value("title").toString(), QStringLiteral("Week 2"));
  // Only the end is compared, because the date in front depends on when the lecture was created.
  EXPECT_TRUE(rows.at(0).value("subtitle").toString().endsWith(QStringLiteral(" · ") + l10n::tr().questionCount(6)));
  EXPECT_EQ(ticks(), (QList<bool>{true, true}));
  EXPECT_TRUE(view.allChosen());
  EXPECT_EQ(view.startLabel(), l10n::tr().startQuizInScope(10));
  EXPECT_TRUE(view.canStart());
  // An empty result stands for the whole course, so ticking every lecture gives no list of ids
  // rather than both of them.
  EXPECT_TRUE(view.result().isEmpty());

  // The sheet closes with what the view model gives; the quiz of the whole course is pushed.
  auto context = std::make_shared<FakeViewContext>(std::make_shared<InMemoryPreferenceStore>());
  // The answer has to be scripted before the sheet is shown, as the showing coroutine takes it
  // from the fake dialogs.
  context->dialogs().answerNextView(QVariant(view.result()));
  awaitTask(showQuizScopeSheet(context, course));
  ASSERT_EQ(context->dialogs().viewsShown().size(), 1);
  EXPECT_EQ(context->dialogs().viewsShown().at(0).name, QStringLiteral("shared/dialogs/QuizScopeSheet.qml"));
  EXPECT_EQ(context->dialogs().viewsShown().at(0).arguments.value("courseId").toLongLong(), course);
  // The empty answer leads to a route without a lectures parameter, which opens the quiz on the
  // whole course.
  EXPECT_EQ(context->navigation().calls(), QStringList{QStringLiteral("push /review/quiz/%1").arg(course)});
}

TEST_F(ScopeSheetTest, ChosenLecturesGoIntoTheRouteInTheOrderTheyWereTicked) {
  QuizScopeSheetViewModel& view = openSheet(course);
  view.setAllChosen(false);
  EXPECT_FALSE(view.allChosen());
  EXPECT_EQ(ticks(), (QList<bool>{false, false}));
  EXPECT_EQ(view.startLabel(), l10n::tr().startQuizInScope(0));
  // Starting has to be blocked here: the empty choice would give an empty result, which means the
  // whole course and not "no lecture".
  EXPECT_FALSE(view.canStart());

  // The older lecture (4 questions) first, then the newer one (6).
  view.setChosen(double(older), true);
  EXPECT_EQ(view.startLabel(), l10n::tr().startQuizInScope(4));
  // The rows stay newest first whatever the order of ticking, so the older lecture's tick is the
  // second one.
  EXPECT_EQ(ticks(), (QList<bool>{false, true}));
  EXPECT_FALSE(view.allChosen());
  EXPECT_EQ(view.result(), (QVariantList{older}));
  view.setChosen(double(newer), true);
  EXPECT_EQ(view.startLabel(), l10n::tr().startQuizInScope(10));
  // Both ticked one by one: "All" is ticked again, and with it the whole course.
  EXPECT_TRUE(view.allChosen());
  // Ticking one by one ends in the same state as ticking "All", so again no ids are listed.
  EXPECT_TRUE(view.result().isEmpty());
  // Unticking and ticking again moves the older lecture to the end of the choice. "All" must still
  // hold, since it does not depend on the order.
  view.setChosen(double(older), false);
  view.setChosen(double(older), true);
  EXPECT_TRUE(view.allChosen());

  // Two of three lectures, in tick order: the newest last.
  // The sheet closed; opened again later, it offers a new lecture too.
  sheet.reset();
  // Lets work that the closed sheet left in the event loop run before the new lecture is written.
  QCoreApplication::processEvents();
  const qint64 third = addSummarisedLecture(db(), course, QStringLiteral("Week 3"), 120, {QStringLiteral("Cells")});
  QuizScopeSheetViewModel& again = openSheet(course);
  ASSERT_EQ(again.lectures()->count(), 3);
  again.setAllChosen(false);
  again.setChosen(double(older), true);
  again.setChosen(double(third), true);
  // Both lectures name "Cells", and its 4 questions count for each of them: 4 + 4 = 8.
  EXPECT_EQ(again.startLabel(), l10n::tr().startQuizInScope(8));
  // Tick order, not row order: the rows would put the third lecture, the newest, in front.
  EXPECT_EQ(again.result(), (QVariantList{older, third}));

  auto context = std::make_shared<FakeViewContext>(std::make_shared<InMemoryPreferenceStore>());
  context->dialogs().answerNextView(QVariant(again.result()));
  awaitTask(showQuizScopeSheet(context, course));
  // The ids travel in the route in the same tick order, separated by commas.
  EXPECT_EQ(context->navigation().calls(),
            QStringList{QStringLiteral("push /review/quiz/%1?lectures=%2,%3").arg(course).arg(older).arg(third)});
}

TEST_F(ScopeSheetTest, DismissingTheSheetOrLeavingTheViewPushesNothing) {
  auto context = std::make_shared<FakeViewContext>(std::make_shared<InMemoryPreferenceStore>());
  // No value means the sheet was dismissed. It has to stay distinct from an empty list, which is a
  // real answer and pushes the whole course's quiz.
  context->dialogs().answerNextView(std::nullopt);
  awaitTask(showQuizScopeSheet(context, course));
  // An answer after the view that opened the sheet went away.
  context->dialogs().answerNextView(QVariant(QVariantList{older}));
  // The task is kept instead of awaited, so the sheet is already open when the view is unmounted
  // on the next line. Awaiting it first would let the push happen before the view is gone.
  QCoro::Task<void> shown = showQuizScopeSheet(context, course);
  context->unmount();
  awaitTask(std::move(shown));
  // Both sheets did open, so the empty navigation list comes from how they ended and not from a
  // sheet that never showed.
  EXPECT_EQ(context->dialogs().viewsShown().size(), 2);
  EXPECT_TRUE(context->navigation().calls().isEmpty());
}

TEST_F(ScopeSheetTest, TheAnswerOfTheQmlSheetArrivesAsAScriptValue) {
  QJSEngine engine;
  // evaluate returns a QJSValue, so the QVariant wraps a script value and not a QVariantList; the
  // conversion has to unpack it. The repeated 5 is kept once, at its first place.
  const QVariant fromScript = QVariant::fromValue(engine.evaluate(QStringLiteral("[5, 3, 5]")));
  EXPECT_EQ(quizScopeFromAnswer(fromScript), (QList<qint64>{5, 3}));
  // An empty script array is an answer, the whole course, and must not turn into "no value".
  EXPECT_EQ(quizScopeFromAnswer(QVariant::fromValue(engine.evaluate(QStringLiteral("[]")))), QList<qint64>{});
  // Text is refused even when it reads as a number, and in the next check one bad element makes
  // the whole list invalid instead of being skipped.
  EXPECT_EQ(quizScopeFromAnswer(QVariant(QStringLiteral("5"))), std::nullopt);
  EXPECT_EQ(quizScopeFromAnswer(QVariant::fromValue(engine.evaluate(QStringLiteral("[5, 'x']")))), std::nullopt);
}

TEST_F(ScopeSheetTest, ACourseWhoseLecturesMadeNoQuestionsStartsAWholeCourseQuiz) {
  const qint64 other = courseWithQuestions(QStringLiteral("Chemistry"), 3);
  // The course's only point is named "Point", so this summary matches nothing and the lecture
  // offers no questions to choose.
  addSummarisedLecture(db(), other, QStringLiteral("Week 1"), 0, {QStringLiteral("Something else")});
  QuizScopeSheetViewModel& view = openSheet(other);
  EXPECT_FALSE(view.hasScopes());
  EXPECT_EQ(view.lectures()->count(), 0);
  EXPECT_EQ(view.startLabel(), l10n::tr().startQuiz());
  // No lecture is chosen here either, but with no scopes to choose from the start stays possible
  // and means the whole course.
  EXPECT_TRUE(view.canStart());
  EXPECT_TRUE(view.result().isEmpty());

  // Through the review tab: its start opens the sheet and pushes the whole course's quiz.
  ReviewViewModel review(*container_);
  // The answer goes to the fixture's own dialogs this time, because the review view model reaches
  // them through the container.
  dialogs_->answerNextView(QVariant(view.result()));
  review.startReview(other);
  // startReview does not wait for the sheet, so the recorded push is what shows that the flow has
  // ended.
  ASSERT_TRUE(waitUntil([&] { return !nav_->calls().isEmpty(); }));
  EXPECT_EQ(nav_->calls(), QStringList{QStringLiteral("push /review/quiz/%1").arg(other)});
  EXPECT_EQ(dialogs_->viewsShown().at(0).arguments.value("courseId").toLongLong(), other);
}

// ---- quiz session ----

TEST_F(ReviewFlowTest, AMultiQuestionFromChoiceToScore) {
  const qint64 course = addCourse(QStringLiteral("Biology"));
  const qint64 root = addExamRoot(db(), course);
  const qint64 point = addExamPoint(db(), course, root, QStringLiteral("Point"));
  QuestionSpec multi;
  multi.type = QStringLiteral("multi");
  multi.question = QStringLiteral("Which are organelles?");
  multi.options = {QStringLiteral("Nucleus"), QStringLiteral("Plasma"), QStringLiteral("Ribosome")};
  // Indices into `options`, counted from 0: Nucleus and Ribosome are right, Plasma is not.
  multi.correct = {0, 2};
  multi.explanation = QStringLiteral("Plasma is no organelle.");
  // The larger last argument makes this the newer question, and the session below relies on it
  // coming first.
  addQuestion(db(), point, multi, 10);
  QuestionSpec single;
  // Type, options and right answer keep the QuestionSpec defaults: a single choice of three
  // options with index 1 right, as the row states show further down.
  single.question = QStringLiteral("Pick Beta");
  addQuestion(db(), point, single, 0);

  QuizSessionViewModel& quiz = openSession({{"courseId", course}, {"dueOnly", false}});
  ASSERT_EQ(quiz.total(), 2);
  EXPECT_EQ(quiz.title(), l10n::tr().quizProgress(1, 2));
  // The newer question first (equal weights, no answers yet).
  EXPECT_EQ(quiz.questionText(), QStringLiteral("Which are organelles?"));
  EXPECT_EQ(quiz.kindLabel(), l10n::tr().multipleChoice());
  EXPECT_FALSE(quiz.canSubmit());
  quiz.choose(0);
  quiz.choose(1);
  quiz.choose(2);
  EXPECT_EQ(optionStates(), (QStringList{"chosen", "chosen", "chosen"}));
  // A second tap on a multiple choice option takes it back.
  quiz.choose(1);
  EXPECT_EQ(optionStates(), (QStringList{"chosen", "plain", "chosen"}));
  ASSERT_TRUE(quiz.canSubmit());
  submitAndWait();
  EXPECT_TRUE(quiz.answered());
  EXPECT_TRUE(quiz.lastCorrect());
  // Plasma is neither chosen nor right, so it stays plain after submission too.
  EXPECT_EQ(optionStates(), (QStringList{"right", "plain", "right"}));
  EXPECT_EQ(quiz.explanation(), QStringLiteral("Plasma is no organelle."));
  EXPECT_FALSE(quiz.isLastQuestion());
  // Rows no longer react once answered.
  quiz.choose(1);
  EXPECT_EQ(optionStates(), (QStringList{"right", "plain", "right"}));

  quiz.next();
  EXPECT_EQ(quiz.title(), l10n::tr().quizProgress(2, 2));
  EXPECT_EQ(quiz.kindLabel(), l10n::tr().singleChoice());
  // Moving on clears the choice, so nothing from the first question can be submitted for the
  // second.
  EXPECT_FALSE(quiz.canSubmit());
  quiz.choose(0);
  // On a single choice question the new option replaces the earlier one.
  quiz.choose(2);
  EXPECT_EQ(optionStates(), (QStringList{"plain", "plain", "chosen"}));
  answer(2);
  EXPECT_FALSE(quiz.lastCorrect());
  // The right option is revealed although it was not chosen, and the wrong choice is marked as
  // such.
  EXPECT_EQ(optionStates(), (QStringList{"plain", "right", "chosenWrong"}));
  EXPECT_TRUE(quiz.explanation().isEmpty());
  EXPECT_TRUE(quiz.isLastQuestion());

  // Past the last question there is no further one to show, so next leads to the result: 1 right
  // of 2, 50 percent, no trophy.
  quiz.next();
  EXPECT_TRUE(quiz.showingResult());
  EXPECT_EQ(quiz.title(), l10n::tr().quiz());
  EXPECT_EQ(quiz.correctCount(), 1);
  EXPECT_EQ(quiz.percent(), 50);
  EXPECT_FALSE(quiz.trophy());
  EXPECT_EQ(answersStored(db()), 2);
  quiz.leave();
  EXPECT_EQ(nav_->calls(), QStringList{QStringLiteral("pop")});
}

TEST_F(ReviewFlowTest, DueOnlyWithNothingDueFallsBackToTheWholeScope) {
  std::vector<qint64> items;
  const qint64 course = courseWithQuestions(QStringLiteral("Biology"), 3, &items);
  // The point was reviewed and is next due tomorrow.
  const SqlResult point = awaitTask(db().customSelect(
      QStringLiteral("SELECT node_id FROM quiz_items WHERE id = ?"), {SqlValue(items.at(0))}));
  // The fixture's helper returns no point id, which is why it was looked up through one of the
  // questions. The state has to be stored before the session opens and picks its questions.
  awaitTask(db().studentNodeStates().insert(StudentNodeStatesCompanion::insert(
      point.rows.at(0).at(0).integer(), QDateTime::currentDateTime().addDays(1), QDateTime::currentDateTime())));

  QuizSessionViewModel& quiz = openSession({{"courseId", course}, {"dueOnly", true}});
  // The fallback widens the choice of questions only; the route still says that due ones were
  // asked for.
  EXPECT_TRUE(quiz.route().dueOnly);
  EXPECT_EQ(quiz.total(), 3);
  EXPECT_TRUE(quiz.showingQuestion());
}

TEST_F(ReviewFlowTest, ACourseIdThatIsNoNumberOrAnEmptyLectureListHasNoQuestion) {
  const qint64 course = courseWithQuestions(QStringLiteral("Biology"), 3);
  struct Case {
    const char* name;
    QVariantMap arguments;
  };
  // An id of -1 matches no course. A lecture list that is present but empty selects no lecture,
  // unlike a missing list, which means the whole course.
  const std::vector<Case> cases{
      {"course -1", {{"courseId", -1}, {"dueOnly", false}}},
      {"?lectures= with nothing behind it", {{"courseId", course}, {"lectureIds", QVariantList{}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuizSessionViewModel& quiz = openSession(c.arguments);
    EXPECT_TRUE(quiz.empty());
    EXPECT_FALSE(quiz.showingQuestion());
    EXPECT_FALSE(quiz.showingResult());
    // Finding no question is an outcome of its own and not an error; a failed load is the opposite
    // case, with an error and `empty` false.
    EXPECT_TRUE(quiz.error().isEmpty());
    EXPECT_EQ(quiz.title(), l10n::tr().quiz());
  }
}

TEST_F(ReviewFlowTest, AFailedLoadShowsItsErrorInsteadOfSpinning) {
  const qint64 course = courseWithQuestions(QStringLiteral("Biology"), 3);
  // Renaming the table makes the session's query fail. It comes after the course is filled, since
  // the questions are written to that same table.
  awaitTask(db().customStatement(QStringLiteral("ALTER TABLE quiz_items RENAME TO quiz_items_gone")));
  QuizSessionViewModel& quiz = openSession({{"courseId", course}, {"dueOnly", false}});
  EXPECT_FALSE(quiz.loading());
  EXPECT_FALSE(quiz.error().isEmpty());
  EXPECT_FALSE(quiz.empty());
  EXPECT_FALSE(quiz.showingQuestion());
  EXPECT_EQ(quiz.title(), l10n::tr().quiz());
}

TEST_F(ReviewFlowTest, SubmittingTwiceQuicklyStoresOneAnswer) {
  const qint64 course = courseWithQuestions(QStringLiteral("Biology"), 2);
  QuizSessionViewModel& quiz = openSession({{"courseId", course}, {"dueOnly", false}});
  quiz.choose(1);
  quiz.submit();
  // The first submit marks the question as answered at once, before anything is stored, so this
  // call finds nothing to do and the score stays 1.
  quiz.submit();
  EXPECT_EQ(quiz.correctCount(), 1);
  ASSERT_TRUE(waitUntil([&] { return answersStored(db()) == 1; }));
  // The count of 1 is reached even if a second write is still on its way; the extra time would let
  // it appear.
  settle();
  EXPECT_EQ(answersStored(db()), 1);
  EXPECT_EQ(quiz.correctCount(), 1);
}

TEST_F(ReviewFlowTest, AnswersGivenFasterThanTheyAreStoredAreAllStored) {
  // Two questions on one point: answered back to back, before the first answer is written, both
  // answers and both updates of the point's learner state are stored.
  const qint64 course = courseWithQuestions(QStringLiteral("Biology"), 2);
  QuizSessionViewModel& quiz = openSession({{"courseId", course}, {"dueOnly", false}});
  quiz.choose(1);
  quiz.submit();
  // next does not wait for the first answer to be stored, so the second one is submitted while the
  // first may still be pending.
  quiz.next();
  quiz.choose(1);
  quiz.submit();
  ASSERT_TRUE(waitUntil([&] { return answersStored(db()) == 2; }));
  settle();
  EXPECT_TRUE(snacks_->shown().isEmpty()) << snacks_->texts().join('\n').toStdString();
  // The single point has a single row, and a streak of 2 needs the second update to build on the
  // first one's result. Had both started from the same old state, the streak would be 1.
  const SqlResult state = awaitTask(db().customSelect(QStringLiteral("SELECT COUNT(*), MAX(streak) FROM student_node_states"), {}));
  EXPECT_EQ(state.rows.at(0).at(0).integer(), 1);
  EXPECT_EQ(state.rows.at(0).at(1).integer(), 2);
}

TEST_F(ReviewFlowTest, AnAnswerThatCannotBeStoredIsReportedAndTheQuizGoesOn) {
  const qint64 course = courseWithQuestions(QStringLiteral("Biology"), 2);
  QuizSessionViewModel& quiz = openSession({{"courseId", course}, {"dueOnly", false}});
  // Set only after the session has loaded, so the failure hits the storing of the answer.
  refuseAnswers(db());
  // Here submitAndWait ends through the snack, because the stored count cannot grow.
  answer(1);
  ASSERT_EQ(snacks_->shown().size(), 1);
  EXPECT_EQ(snacks_->shown().at(0).text, l10n::tr().genericError());
  EXPECT_EQ(snacks_->shown().at(0).style, SnackStyle::error);
  // The feedback and the score stay.
  EXPECT_TRUE(quiz.answered());
  EXPECT_TRUE(quiz.lastCorrect());
  EXPECT_EQ(quiz.correctCount(), 1);
  EXPECT_EQ(answersStored(db()), 0);
  // The answer is not sent again, even once the database takes answers again.
  allowAnswers(db());
  // The question counts as answered although nothing was stored, so submitting again has no
  // effect.
  quiz.submit();
  settle();
  EXPECT_EQ(answersStored(db()), 0);
  // The user goes on; the next answer is stored.
  quiz.next();
  // Positions count from 0, so 1 is the second question.
  EXPECT_EQ(quiz.position(), 1);
  answer(1);
  EXPECT_EQ(answersStored(db()), 1);
  EXPECT_EQ(snacks_->shown().size(), 1);
}

TEST_F(ReviewFlowTest, ThePageClosedWhileLoadingDropsTheResult) {
  const qint64 course = courseWithQuestions(QStringLiteral("Biology"), 3);
  // Built by hand, because openSession would wait until the load is over, and this test has to
  // close the page during it.
  session = std::make_unique<QuizSessionViewModel>(*container_);
  session->setRouteArguments({{"courseId", course}, {"dueOnly", true}});
  // Let the load start and wait on the database, then close the page.
  ASSERT_TRUE(waitUntil([&] { return session->loading() && session->routeArguments().contains("courseId"); }));
  QCoreApplication::processEvents();
  session.reset();
  // The session's providers and the database are still usable; nothing was shown.
  settle();
  EXPECT_TRUE(snacks_->shown().isEmpty());
  EXPECT_TRUE(nav_->calls().isEmpty());
  // A second session on the same container loads all 3 questions, so the abandoned load left
  // nothing blocked.
  QuizSessionViewModel& again = openSession({{"courseId", course}, {"dueOnly", false}});
  EXPECT_EQ(again.total(), 3);
}

TEST_F(ReviewFlowTest, TenQuestionsWithEightRightEarnTheTrophy) {
  const qint64 course = courseWithQuestions(QStringLiteral("Biology"), 12);
  QuizSessionViewModel& quiz = openSession({{"courseId", course}, {"dueOnly", false}});
  // The course has 12 questions, but one session takes 10 of them.
  ASSERT_EQ(quiz.total(), 10);
  for (int i = 0; i < 10; ++i) {
    // Whichever questions were drawn, option 1 is right in each. The first eight answers are right
    // and the last two wrong, so 8 of 10 gives 80 percent.
    answer(i < 8 ? 1 : 0);
    quiz.next();
  }
  ASSERT_TRUE(quiz.showingResult());
  EXPECT_EQ(quiz.correctCount(), 8);
  EXPECT_EQ(quiz.percent(), 80);
  EXPECT_TRUE(quiz.trophy());
  EXPECT_EQ(answersStored(db()), 10);
}

}  // namespace
