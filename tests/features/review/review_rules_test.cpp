// The review tab's, the quiz scope sheet's and the quiz session's rules, as plain functions over tables of
// cases, in English (and the date line in Arabic and Hindi, whose digits stay ASCII).

#include "features/review/presentation/quiz_session_rules.h"
#include "features/review/presentation/review_rules.h"
#include "l10n/l10n.h"
#include "shared/dialogs/quiz_scope_rules.h"

#include "support/app_locale_guard.h"
#include "support/env_guard.h"

#include <gtest/gtest.h>

#include <QVariantList>

using test_support::AppLocaleGuard;

namespace {

// Calls functions that get everything they need as arguments, so no database, view model or event
// loop is involved. Tables of cases run in loops that name the failing case in the test output.
// Many expected texts come from l10n::tr(), so a locale guard has to stand before such a text is
// built, and a few literal strings pin the English wording itself. scopeOf supplies the lectures
// for the scope rules, which tell them apart by id and question count.
QuizScope scopeOf(qint64 recordingId, int questionCount) {
  // The creation time is fixed, so nothing built from it depends on the clock.
  const Recording recording(recordingId, 1, 1, QStringLiteral("Lecture %1").arg(recordingId), QStringLiteral("lecture"),
                            0, QString(), QStringLiteral("en"), false, QString(), QStringLiteral("done"),
                            QDateTime::fromSecsSinceEpoch(1'700'000'000), std::nullopt);
  return QuizScope{recording, questionCount};
}

TEST(ReviewRules, PercentRoundsHalvesUp) {
  struct Case {
    int part;
    int whole;
    int percent;
  };
  // 1 of 8 is 12.5 and goes up to 13, 1 of 200 is exactly 0.5 and goes up to 1, 1 of 201 lies just
  // below and gives 0. A whole of 0 gives 0 instead of a division by zero.
  const std::vector<Case> cases{
      {3, 5, 60}, {1, 8, 13}, {2, 3, 67}, {1, 3, 33}, {1, 200, 1}, {1, 201, 0}, {5, 5, 100}, {0, 4, 0},
      {3, 0, 0},  // no answer yet
      {7, 10, 70}, {8, 10, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.part << " of " << c.whole);
    EXPECT_EQ(review_rules::percentHalfUp(c.part, c.whole), c.percent);
  }
}

TEST(ReviewRules, TheCardsStatisticsDueHintAndStart) {
  // Has to stand before the table, whose expected lines are already translated while it is being
  // built.
  AppLocaleGuard english(QStringLiteral("en"));
  const AppLocalizations& t = l10n::tr();
  struct Case {
    const char* name;
    std::optional<CourseQuizStats> stats;
    QString line;
    bool canStart;
  };
  // The three numbers are questions, answers and right answers, so 12, 5, 3 gives 60 percent.
  // Answers may outnumber questions, as in 4 and 8, because a question can be answered again.
  // Starting depends on the questions alone.
  const std::vector<Case> cases{
      {"no value yet", std::nullopt, t.loading(), false},
      {"no question", CourseQuizStats{0, 0, 0}, t.reviewStats(0, 0), false},
      {"questions, no answer", CourseQuizStats{12, 0, 0}, t.reviewStats(12, 0), true},
      {"3 of 5 right", CourseQuizStats{12, 5, 3}, t.reviewStatsWithAccuracy(12, 5, 60), true},
      {"1 of 8 right", CourseQuizStats{4, 8, 1}, t.reviewStatsWithAccuracy(4, 8, 13), true},
      {"2 of 3 right", CourseQuizStats{4, 3, 2}, t.reviewStatsWithAccuracy(4, 3, 67), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(review_rules::statsLine(c.stats), c.line);
    EXPECT_EQ(review_rules::canStart(c.stats), c.canStart);
  }
  // The table compares translations with translations; this literal checks the text and the places
  // of its three numbers.
  EXPECT_EQ(t.reviewStatsWithAccuracy(12, 5, 60), QStringLiteral("12 questions · answered 5 times · 60% correct"));

  // A count below zero is treated like zero: the calm text, without highlight.
  EXPECT_EQ(review_rules::dueHint(-1), (review_rules::DueHint{t.nothingDue(), false}));
  EXPECT_EQ(review_rules::dueHint(0), (review_rules::DueHint{t.nothingDue(), false}));
  EXPECT_EQ(review_rules::dueHint(1), (review_rules::DueHint{t.dueToday(1), true}));
  EXPECT_EQ(review_rules::dueHint(14), (review_rules::DueHint{QStringLiteral("14 knowledge points due today"), true}));
}

TEST(QuizScopeRules, ChoosingLecturesLabelAndResult) {
  AppLocaleGuard english(QStringLiteral("en"));
  const AppLocalizations& t = l10n::tr();
  // The counts add up to 12, and the two pairs used below give different sums, so a wrong
  // selection shows in the label.
  const std::vector<QuizScope> scopes{scopeOf(9, 4), scopeOf(5, 6), scopeOf(3, 2)};
  const std::vector<QuizScope> none;
  EXPECT_EQ(quiz_scope::initialChoice(scopes), (QList<qint64>{9, 5, 3}));
  EXPECT_TRUE(quiz_scope::initialChoice(none).isEmpty());

  struct Case {
    const char* name;
    std::vector<QuizScope> scopes;
    QList<qint64> chosen;
    bool all;
    QString label;
    bool canStart;
    QList<qint64> result;
  };
  // Lectures 3 and 5 hold 2 + 6 = 8 questions, 9 and 5 hold 4 + 6 = 10. The result is empty for
  // everything, for nothing and without scopes; canStart is what keeps the "nothing" case from
  // starting as a whole-course quiz. Without scopes all counts as chosen, and the label has no
  // number.
  const std::vector<Case> cases{
      {"everything chosen at first", scopes, {9, 5, 3}, true, t.startQuizInScope(12), true, {}},
      {"everything, ticked in another order", scopes, {3, 9, 5}, true, t.startQuizInScope(12), true, {}},
      {"nothing chosen", scopes, {}, false, t.startQuizInScope(0), false, {}},
      {"two ticked, in tick order", scopes, {3, 5}, false, t.startQuizInScope(8), true, {3, 5}},
      {"the other two", scopes, {9, 5}, false, t.startQuizInScope(10), true, {9, 5}},
      {"no scope at all", none, {}, true, t.startQuiz(), true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quiz_scope::allChosen(c.scopes, c.chosen), c.all);
    EXPECT_EQ(quiz_scope::startLabel(c.scopes, c.chosen), c.label);
    EXPECT_EQ(quiz_scope::canStart(c.scopes, c.chosen), c.canStart);
    EXPECT_EQ(quiz_scope::result(c.scopes, c.chosen), c.result);
  }
  EXPECT_EQ(t.startQuizInScope(10), QStringLiteral("Start quiz (10 questions in scope)"));

  // Ticking appends once, unticking removes.
  QList<qint64> chosen;
  chosen = quiz_scope::withChoice(chosen, 5, true);
  chosen = quiz_scope::withChoice(chosen, 3, true);
  // 5 is already chosen, so ticking it again neither adds a second entry nor moves the first.
  chosen = quiz_scope::withChoice(chosen, 5, true);
  EXPECT_EQ(chosen, (QList<qint64>{5, 3}));
  // Taking 5 out and ticking it again puts it behind 3, because the order follows the latest
  // ticking.
  chosen = quiz_scope::withChoice(chosen, 5, false);
  chosen = quiz_scope::withChoice(chosen, 5, true);
  EXPECT_EQ(chosen, (QList<qint64>{3, 5}));
  // Unticking a lecture that was not chosen changes nothing.
  EXPECT_EQ(quiz_scope::withChoice(chosen, 7, false), chosen);
}

TEST(QuizScopeRules, QuizLocation) {
  // An empty list leaves the parameter out altogether. A route with an empty lectures list would
  // mean that no lecture is selected, and the session would find no question.
  EXPECT_EQ(quiz_scope::quizLocation(7, {}), QStringLiteral("/review/quiz/7"));
  EXPECT_EQ(quiz_scope::quizLocation(7, {5, 3}), QStringLiteral("/review/quiz/7?lectures=5,3"));
  EXPECT_EQ(quiz_scope::quizLocation(12, {40}), QStringLiteral("/review/quiz/12?lectures=40"));
}

TEST(QuizScopeRules, LectureSubtitleInLocalTimeWithAsciiDigits) {
  // Set before the table, so that the local times in the cases and the dates made from them use
  // the same zone on any machine.
  test_support::EnvGuard taipei("TZ", QByteArray("Asia/Taipei"));
  struct Case {
    const char* language;
    QDateTime createdAt;
    int count;
    QString start;
  };
  // Month and day are padded to two digits, the year is not: 987 stays three digits long.
  const std::vector<Case> cases{
      {"en", QDateTime(QDate(2024, 3, 5), QTime(9, 0), Qt::LocalTime), 6, QStringLiteral("2024/03/05 · ")},
      // 20:00 UTC is 04:00 the next morning in Taipei.
      {"en", QDateTime(QDate(2024, 3, 4), QTime(20, 0), Qt::UTC), 1, QStringLiteral("2024/03/05 · ")},
      {"en", QDateTime(QDate(987, 11, 30), QTime(12, 0), Qt::LocalTime), 2, QStringLiteral("987/11/30 · ")},
      // Languages with digits of their own still get ASCII ones.
      {"ar", QDateTime(QDate(2024, 12, 25), QTime(12, 0), Qt::LocalTime), 3, QStringLiteral("2024/12/25 · ")},
      {"hi", QDateTime(QDate(2024, 1, 9), QTime(12, 0), Qt::LocalTime), 4, QStringLiteral("2024/01/09 · ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start.toStdString());
    // Each case switches the language for its own pass only. The expected question count is
    // translated under the same guard as the subtitle.
    AppLocaleGuard language{QString::fromLatin1(c.language)};
    EXPECT_EQ(quiz_scope::subtitle(c.createdAt, c.count), c.start + l10n::tr().questionCount(c.count));
  }
}

TEST(QuizSessionRules, RouteArguments) {
  using quiz_session::QuizRoute;
  struct Case {
    const char* name;
    QVariantMap arguments;
    QuizRoute route;
  };
  // Lectures are compared as a set, so 5, 3 equals 3, 5 and the route's order no longer matters
  // here. No list means the whole course, an empty one selects nothing. A missing dueOnly is
  // false, and a missing or unreadable course id becomes -1.
  const std::vector<Case> cases{
      {"the whole course", {{"courseId", 7}, {"dueOnly", false}}, {7, false, std::nullopt}},
      {"due only", {{"courseId", 7}, {"dueOnly", true}}, {7, true, std::nullopt}},
      {"two lectures", {{"courseId", 7}, {"lectureIds", QVariantList{5, 3}}}, {7, false, QSet<qint64>{3, 5}}},
      {"an empty lecture list", {{"courseId", 7}, {"lectureIds", QVariantList{}}}, {7, false, QSet<qint64>{}}},
      {"a course id that is no number", {{"courseId", -1}}, {-1, false, std::nullopt}},
      {"no arguments", {}, {-1, false, std::nullopt}},
      {"text where a number belongs", {{"courseId", QStringLiteral("x")}}, {-1, false, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quiz_session::routeFrom(c.arguments), c.route);
  }
}

TEST(QuizSessionRules, ChoosingAndCheckingAnAnswer) {
  struct Tap {
    const char* name;
    QSet<int> before;
    int index;
    bool multi;
    QSet<int> after;
  };
  // A single choice can be changed but not emptied by tapping, while in a multiple choice each tap
  // switches its own option.
  const std::vector<Tap> taps{
      {"single: the first tap", {}, 1, false, {1}},
      {"single: a second option replaces the first", {1}, 2, false, {2}},
      {"single: the same option stays chosen", {2}, 2, false, {2}},
      {"multi: adds", {0}, 2, true, {0, 2}},
      {"multi: a second tap removes", {0, 2}, 0, true, {2}},
  };
  for (const Tap& c : taps) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quiz_session::chosenAfterTap(c.before, c.index, c.multi), c.after);
  }

  const QSet<int> correct{0, 2};
  // Only the exact set is right: one option missing or one too many fails, with no partial credit.
  EXPECT_TRUE(quiz_session::isRight({0, 2}, correct));
  EXPECT_FALSE(quiz_session::isRight({0}, correct));
  EXPECT_FALSE(quiz_session::isRight({0, 1, 2}, correct));
  EXPECT_FALSE(quiz_session::isRight({}, correct));
  EXPECT_TRUE(quiz_session::isRight({1}, {1}));
}

TEST(QuizSessionRules, OptionRowStates) {
  using quiz_session::OptionState;
  const QSet<int> correct{0, 2};
  // Together with `correct` this covers each combination: 0 is chosen and right, 1 chosen and
  // wrong, 2 right but missed, 3 neither.
  const QSet<int> chosen{0, 1};
  struct Case {
    bool answered;
    std::vector<OptionState> states;  // options 0 to 3
  };
  // Before submission the states must not give away what is right. Afterwards a missed right
  // option looks the same as a chosen one.
  const std::vector<Case> cases{
      {false, {OptionState::chosen, OptionState::chosen, OptionState::plain, OptionState::plain}},
      {true, {OptionState::right, OptionState::chosenWrong, OptionState::right, OptionState::plain}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answered ? "after submission" : "before submission");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(quiz_session::optionState(i, chosen, correct, c.answered), c.states[i]) << i;
  }
  EXPECT_EQ(quiz_session::stateName(OptionState::chosenWrong), QStringLiteral("chosenWrong"));
}

TEST(QuizSessionRules, KindTitleAndScore) {
  AppLocaleGuard english(QStringLiteral("en"));
  const AppLocalizations& t = l10n::tr();
  EXPECT_EQ(quiz_session::kindLabel(QStringLiteral("multi")), t.multipleChoice());
  EXPECT_EQ(quiz_session::kindLabel(QStringLiteral("tf")), t.trueFalse());
  EXPECT_EQ(quiz_session::kindLabel(QStringLiteral("single")), t.singleChoice());
  // The type is matched with its exact case; a spelling that is not known falls back to single
  // choice.
  EXPECT_EQ(quiz_session::kindLabel(QStringLiteral("Multi")), t.singleChoice());

  struct Case {
    int position;
    int total;
    QString title;
  };
  // Positions count from 0 and the title from 1, so position 9 of 10 reads as question 10. A
  // position equal to the total lies past the last question.
  const std::vector<Case> titles{
      {0, 0, t.quiz()},                  // loading or no question
      {0, 10, QStringLiteral("Quiz 1/10")},
      {9, 10, t.quizProgress(10, 10)},
      {10, 10, t.quiz()},                // the result view
  };
  for (const Case& c : titles) EXPECT_EQ(quiz_session::title(c.position, c.total), c.title) << c.position;

  struct Score {
    int correct;
    int total;
    int percent;
    bool trophy;
  };
  // 5 of 6 is 83.3 and rounds to 83, 2 of 3 is 66.7 and rounds to 67. 80 percent earns the trophy,
  // 70 does not, and a quiz without questions scores 0.
  const std::vector<Score> scores{{8, 10, 80, true}, {7, 10, 70, false}, {10, 10, 100, true}, {0, 0, 0, false},
                                  {5, 6, 83, true},  {2, 3, 67, false}};
  for (const Score& c : scores) {
    SCOPED_TRACE(testing::Message() << c.correct << " of " << c.total);
    // The trophy is decided on the rounded percentage, the same number the result shows.
    const int percent = quiz_session::scorePercent(c.correct, c.total);
    EXPECT_EQ(percent, c.percent);
    EXPECT_EQ(quiz_session::earnsTrophy(percent), c.trophy);
  }
}

}  // namespace
