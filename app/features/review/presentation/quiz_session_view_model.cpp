/*
 * Runs a quiz session from route to score. Setting the route arguments schedules a load, which
 * fills the questions or an error; then choosing, submitting and moving on repeat until the
 * position passes the last question. Each step changes the plain fields, rebuilds the option rows
 * from them and emits one shared signal, because the properties are computed from those fields.
 * Submitted answers go to a shared queue that a single background coroutine empties, so feedback
 * does not wait for storage.
 */
#include "features/review/presentation/quiz_session_view_model.h"

#include "core/log_categories.h"
#include "l10n/l10n.h"
#include "models/quiz_providers.h"

#include <QPointer>
#include <QTimer>

namespace {

QStringList optionRoles() {
  return {QStringLiteral("optionIndex"), QStringLiteral("optionText"), QStringLiteral("optionState"),
          QStringLiteral("chosen")};
}

}  // namespace

QuizSessionViewModel::QuizSessionViewModel(QObject* parent) : ScreenViewModel(parent), options_(optionRoles()) {
  options_.setRowKey(QStringLiteral("optionIndex"));
}

QuizSessionViewModel::QuizSessionViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent), options_(optionRoles()) {
  options_.setRowKey(QStringLiteral("optionIndex"));
}

void QuizSessionViewModel::setRouteArguments(const QVariantMap& arguments) {
  // Equal arguments are ignored only once a load is scheduled or has started. An empty map set
  // first equals the initial value and must still start one.
  if (arguments == routeArguments_ && (loadScheduled_ || loadGeneration_ > 0)) return;
  routeArguments_ = arguments;
  route_ = quiz_session::routeFrom(arguments);
  emit routeArgumentsChanged();
  // QML may set the arguments more than once while it creates the page: the load starts once, on the
  // next turn, with the last ones.
  if (loadScheduled_) return;
  loadScheduled_ = true;
  // With `this` as the context object, Qt drops the call if the view model is destroyed before the
  // next turn.
  QTimer::singleShot(0, this, [this] {
    loadScheduled_ = false;
    runFlow(load());
  });
}

QCoro::Task<void> QuizSessionViewModel::load() {
  // What is needed after a wait is copied into locals first, since `this` may be gone when the
  // coroutine resumes; from then on members are reached only through `self`.
  const QPointer<QuizSessionViewModel> self(this);
  const std::shared_ptr<ViewContext> context = this->context();
  const std::shared_ptr<QuizActions> actions = read(quizActionsProvider);
  const quiz_session::QuizRoute route = route_;
  // Marks this load as the newest. If load 1 finishes after load 2 has started, it finds 2 here
  // instead of 1 and its questions are thrown away.
  const int generation = ++loadGeneration_;
  // No questions together with an empty error is what `loading()` reports, so both are cleared
  // before the signal goes out.
  questions_.reset();
  error_.clear();
  position_ = 0;
  correctCount_ = 0;
  chosen_.clear();
  answered_ = false;
  lastCorrect_ = false;
  options_.setLoading();
  emit sessionChanged();

  std::vector<QuizQuestion> questions;
  QString failure;
  try {
    QCoro::Task<std::vector<QuizQuestion>> building = actions->buildSession(route.courseId, route.lectureIds, route.dueOnly);
    questions = co_await std::move(building);
    // Nothing due: the whole scope instead.
    if (questions.empty() && route.dueOnly) {
      // The lecture limit is kept; only the due filter is lifted. A failure here ends in the same
      // catch as one of the first attempt.
      QCoro::Task<std::vector<QuizQuestion>> whole = actions->buildSession(route.courseId, route.lectureIds, false);
      questions = co_await std::move(whole);
    }
  } catch (...) {
    failure = rx::errorText(std::current_exception());
  }
  // A page that closed, or a newer load, drops this result.
  if (!self || !context->mounted() || generation != self->loadGeneration_) co_return;
  if (!failure.isNull()) {
    self->error_ = failure;
  } else {
    self->questions_ = std::move(questions);
  }
  self->showOptions();
  emit self->sessionChanged();
}

const QuizQuestion* QuizSessionViewModel::current() const {
  if (!showingQuestion()) return nullptr;
  // Points into `questions_`, so it is valid only until the next load resets them; callers fetch
  // it anew and do not store it.
  return &questions_->at(std::size_t(position_));
}

QString QuizSessionViewModel::title() const { return quiz_session::title(position_, total()); }

QString QuizSessionViewModel::kindLabel() const {
  const QuizQuestion* question = current();
  return question ? quiz_session::kindLabel(question->item.type()) : QString();
}

QString QuizSessionViewModel::questionText() const {
  const QuizQuestion* question = current();
  return question ? question->item.question() : QString();
}

QString QuizSessionViewModel::explanation() const {
  const QuizQuestion* question = current();
  // Held back until the answer is submitted, as it could give the solution away.
  return question && answered_ ? question->explanation : QString();
}

// Builds all rows anew from the current question, the choice and the answered flag, so it must run
// after any of these change. Without a current question, as during the result view, the list is
// emptied.
void QuizSessionViewModel::showOptions() {
  const QuizQuestion* question = current();
  if (question == nullptr) {
    options_.setRows({});
    return;
  }
  QList<QVariantMap> rows;
  for (int i = 0; i < question->options.size(); ++i) {
    const quiz_session::OptionState state = quiz_session::optionState(i, chosen_, question->correct, answered_);
    rows.append(QVariantMap{{QStringLiteral("optionIndex"), i},
                            {QStringLiteral("optionText"), question->options.at(i)},
                            {QStringLiteral("optionState"), quiz_session::stateName(state)},
                            {QStringLiteral("chosen"), chosen_.contains(i)}});
  }
  options_.setRows(std::move(rows));
}

void QuizSessionViewModel::choose(int index) {
  const QuizQuestion* question = current();
  if (question == nullptr || answered_ || index < 0 || index >= question->options.size()) return;
  chosen_ = quiz_session::chosenAfterTap(chosen_, index, question->isMulti());
  showOptions();
  emit sessionChanged();
}

void QuizSessionViewModel::submit() {
  const QuizQuestion* question = current();
  // Once answered the question cannot be sent again.
  if (question == nullptr || answered_ || chosen_.isEmpty()) return;
  const bool right = quiz_session::isRight(chosen_, question->correct);
  answered_ = true;
  lastCorrect_ = right;
  if (right) ++correctCount_;
  // The entry carries its own course id and item, so moving on or loading another route does not
  // affect what gets stored.
  answerQueue_->answers.push_back(PendingAnswer{route_.courseId, right, question->item});
  showOptions();
  emit sessionChanged();
  // Only one drain runs at a time. If one is waiting on a write, its loop reaches the new entry by
  // itself; a second one would write in parallel.
  if (!answerQueue_->draining) {
    answerQueue_->draining = true;
    runFlow(recordAnswers(answerQueue_));
  }
}

// The queue is passed by value, so the coroutine shares its ownership and can finish after the
// view model is destroyed.
QCoro::Task<void> QuizSessionViewModel::recordAnswers(std::shared_ptr<AnswerQueue> queue) {
  // Only the queue, the context and the actions are used after a wait: the page may have closed.
  const std::shared_ptr<ViewContext> context = this->context();
  const std::shared_ptr<QuizActions> actions = read(quizActionsProvider);
  while (!queue->answers.empty()) {
    PendingAnswer answer = std::move(queue->answers.front());
    // Removed before the write, so a failed answer is not tried again and the loop goes on with
    // the next one.
    queue->answers.pop_front();
    bool stored = true;
    try {
      QCoro::Task<void> recording = actions->recordAttempt(answer.courseId, answer.correct, std::move(answer.item));
      co_await std::move(recording);
    } catch (...) {
      stored = false;
      qCWarning(lcScreen).noquote() << "[screen] a quiz answer was not stored:" << rx::errorText(std::current_exception());
    }
    // The feedback and the score stay; the user learns that this answer was not kept.
    if (!stored && context->mounted()) {
      context->snacks()->show({.text = l10n::tr().genericError(), .style = SnackStyle::error});
    }
  }
  // There is no wait between the last empty check and this line, so an answer submitted on the
  // same thread is either seen by the loop or finds the flag cleared and starts a new drain.
  queue->draining = false;
}

void QuizSessionViewModel::next() {
  if (!showingQuestion() || !answered_) return;
  // After the last question the position equals the total, for instance 10 of 10:
  // `showingQuestion()` turns false, `showingResult()` true, and the title loses its progress.
  ++position_;
  chosen_.clear();
  answered_ = false;
  lastCorrect_ = false;
  showOptions();
  emit sessionChanged();
}

void QuizSessionViewModel::leave() { context()->nav()->pop(); }
