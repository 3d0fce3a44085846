#pragma once

#include "features/review/presentation/quiz_session_rules.h"
#include "models/quiz_question.h"
#include "shared/screen/async_list_model.h"
#include "shared/screen/screen_view_model.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

// One quiz session: up to ten questions of a course (limited to some lectures, or to due points when
// asked), shown one at a time; each submitted answer is checked at once and recorded in the background
// (in the order given; a failure shows the snack `genericError` and the quiz goes on), and the session
// ends with the score. The route's arguments start the load on the next turn of the
// event loop; a load that ends after the page closed is dropped.
//
// Option rows: optionIndex, optionText, optionState ("plain", "chosen", "right", "chosenWrong") and chosen.
class QuizSessionViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  // The router's arguments {courseId, dueOnly, lectureIds}.
  Q_PROPERTY(QVariantMap routeArguments READ routeArguments WRITE setRouteArguments NOTIFY routeArgumentsChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY sessionChanged)
  Q_PROPERTY(QString error READ error NOTIFY sessionChanged)
  // Loaded without a question.
  Q_PROPERTY(bool empty READ empty NOTIFY sessionChanged)
  Q_PROPERTY(bool showingQuestion READ showingQuestion NOTIFY sessionChanged)
  Q_PROPERTY(bool showingResult READ showingResult NOTIFY sessionChanged)
  Q_PROPERTY(QString title READ title NOTIFY sessionChanged)
  Q_PROPERTY(int position READ position NOTIFY sessionChanged)
  Q_PROPERTY(int total READ total NOTIFY sessionChanged)
  Q_PROPERTY(QString kindLabel READ kindLabel NOTIFY sessionChanged)
  Q_PROPERTY(QString questionText READ questionText NOTIFY sessionChanged)
  Q_PROPERTY(AsyncListModel* options READ options CONSTANT)
  Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY sessionChanged)
  Q_PROPERTY(bool answered READ answered NOTIFY sessionChanged)
  Q_PROPERTY(bool lastCorrect READ lastCorrect NOTIFY sessionChanged)
  Q_PROPERTY(QString explanation READ explanation NOTIFY sessionChanged)
  Q_PROPERTY(bool isLastQuestion READ isLastQuestion NOTIFY sessionChanged)
  Q_PROPERTY(int correctCount READ correctCount NOTIFY sessionChanged)
  Q_PROPERTY(int percent READ percent NOTIFY sessionChanged)
  Q_PROPERTY(bool trophy READ trophy NOTIFY sessionChanged)

 public:
  explicit QuizSessionViewModel(QObject* parent = nullptr);
  explicit QuizSessionViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  const QVariantMap& routeArguments() const { return routeArguments_; }
  void setRouteArguments(const QVariantMap& arguments);
  const quiz_session::QuizRoute& route() const { return route_; }

  bool loading() const { return !questions_ && error_.isEmpty(); }
  const QString& error() const { return error_; }
  bool empty() const { return questions_ && questions_->empty(); }
  bool showingQuestion() const { return questions_ && position_ < int(questions_->size()); }
  bool showingResult() const { return questions_ && !questions_->empty() && position_ >= int(questions_->size()); }
  QString title() const;
  int position() const { return position_; }
  int total() const { return questions_ ? int(questions_->size()) : 0; }
  QString kindLabel() const;
  QString questionText() const;
  AsyncListModel* options() { return &options_; }
  bool canSubmit() const { return showingQuestion() && !answered_ && !chosen_.isEmpty(); }
  bool answered() const { return answered_; }
  bool lastCorrect() const { return lastCorrect_; }
  QString explanation() const;
  bool isLastQuestion() const { return questions_ && position_ + 1 >= int(questions_->size()); }
  int correctCount() const { return correctCount_; }
  int percent() const { return quiz_session::scorePercent(correctCount_, total()); }
  bool trophy() const { return quiz_session::earnsTrophy(percent()); }

  // A tap on option `index` before submission.
  Q_INVOKABLE void choose(int index);
  // Checks the chosen options, shows the feedback and records the answer once.
  Q_INVOKABLE void submit();
  // The next question, or the result view after the last one.
  Q_INVOKABLE void next();
  // "Finish" and the back arrow: leave the session.
  Q_INVOKABLE void leave();

  // The load of the route's questions, with the due-only fallback to the whole scope.
  QCoro::Task<void> load();

 signals:
  void routeArgumentsChanged();
  void sessionChanged();

 private:
  const QuizQuestion* current() const;
  void showOptions();
  // Answers waiting to be stored, written one after another: two answers on one point written at once
  // would both create its learner state, and the second would fail. The queue outlives the page, so
  // answers submitted before it closed are still stored.
  struct PendingAnswer {
    qint64 courseId = -1;
    bool correct = false;
    QuizItem item;
  };
  struct AnswerQueue {
    std::deque<PendingAnswer> answers;
    bool draining = false;
  };
  QCoro::Task<void> recordAnswers(std::shared_ptr<AnswerQueue> queue);

  QVariantMap routeArguments_;
  quiz_session::QuizRoute route_;
  bool loadScheduled_ = false;
  int loadGeneration_ = 0;
  std::optional<std::vector<QuizQuestion>> questions_;
  QString error_;
  int position_ = 0;
  int correctCount_ = 0;
  QSet<int> chosen_;
  bool answered_ = false;
  bool lastCorrect_ = false;
  AsyncListModel options_;
  std::shared_ptr<AnswerQueue> answerQueue_ = std::make_shared<AnswerQueue>();
};
