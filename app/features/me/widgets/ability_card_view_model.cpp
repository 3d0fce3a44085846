/*
 * Keeps the card's state in step with two providers and runs its two long operations as
 * coroutines. A change in either provider leads to a recompute, which rebuilds courses and rows
 * together and emits the one signal that the properties share. Both flows take what they need from
 * the providers before their first wait, and ask whether the view is still mounted before they
 * change the card or show a snack.
 */
#include "features/me/widgets/ability_card_view_model.h"

#include "core/log_categories.h"
#include "l10n/l10n.h"
#include "models/app_data_writes.h"
#include "models/course_providers.h"
#include "models/quiz_providers.h"
#include "services/ai/ai_key_missing_exception.h"
#include "services/ai/ai_task_providers.h"
#include "services/consent/consent_store.h"
#include "services/learning/student_model_service.h"
#include "shared/dialogs/segment_actions.h"

#include <QPointer>
#include <QVariantMap>

AbilityCardViewModel::AbilityCardViewModel(QObject* parent) : ScreenViewModel(parent) { start(); }

AbilityCardViewModel::AbilityCardViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent) {
  start();
}

void AbilityCardViewModel::start() {
  // An unattached card returns before it listens or reads, so it stays empty with both buttons
  // off.
  if (!attached()) return;
  listen(coursesListProvider, [this](const auto&) { recompute(); });
  listen(todayReadinessProvider, [this](const auto&) { recompute(); });
  // Fills the rows from what the providers hold now, without relying on a first notification.
  recompute();
}

void AbilityCardViewModel::recompute() {
  const rx::AsyncValue<std::vector<Course>> courses = read(coursesListProvider);
  const rx::AsyncValue<QMap<qint64, int>> readiness = read(todayReadinessProvider);
  // While loading or after a failure: no courses, no readiness.
  courses_ = courses.hasValue() && !courses.hasError() ? courses.value() : std::vector<Course>();
  // Missing readiness empties only the percentages: loaded courses stay listed, at 0, and the
  // buttons still react.
  const QMap<qint64, int> percents =
      readiness.hasValue() && !readiness.hasError() ? readiness.value() : QMap<qint64, int>();
  rows_ = readinessRows(courses_, percents);
  emit changed();
}

QVariantList AbilityCardViewModel::rowList() const {
  QVariantList list;
  for (const ReadinessRow& row : rows_) {
    list.append(QVariantMap{{QStringLiteral("id"), row.courseId},
                            {QStringLiteral("name"), row.name},
                            {QStringLiteral("percent"), row.percent},
                            {QStringLiteral("fill"), row.fill}});
  }
  return list;
}

void AbilityCardViewModel::setExplaining(bool explaining) {
  if (explaining == explaining_) return;
  explaining_ = explaining;
  emit changed();
}

void AbilityCardViewModel::explain() {
  if (!attached() || !canExplain()) return;
  runFlow(explainFlow());
}

QCoro::Task<void> AbilityCardViewModel::explainFlow() {
  if (explaining_ || courses_.empty()) co_return;
  const QPointer<AbilityCardViewModel> self(this);
  // The coroutine shares ownership of the context, so it can still ask for mounted() once the card
  // itself is gone.
  const std::shared_ptr<ViewContext> view = context();
  // Always the first course of the list, whichever course has the weakest points.
  const qint64 courseId = courses_.front().id();
  // Id and name are copied because a provider change during the waits can replace the course list.
  const QString courseName = courses_.front().name();
  const std::shared_ptr<StudentModelService> students = read(studentModelServiceProvider);
  const std::shared_ptr<AiTasks> ai = read(aiTasksProvider);

  QCoro::Task<bool> asking = ConsentStore::ensureLlmConsent(*view);
  const bool agreed = co_await std::move(asking);
  // Leaves before the explaining flag is set, so a refused consent has nothing to undo.
  if (!agreed || !view->mounted()) co_return;
  setExplaining(true);
  try {
    QCoro::Task<std::vector<WeakestNode>> loading = students->weakestNodes(courseId);
    const std::vector<WeakestNode> weakest = co_await std::move(loading);
    // Without weak points the AI is not asked, and an earlier explanation stays as it was.
    if (weakest.empty()) {
      if (view->mounted()) view->snacks()->showText(l10n::tr().noAnalyzableNodes());
    } else {
      QList<AiTasks::WeakItem> items;
      for (const WeakestNode& node : weakest) items.append({.mastery = node.mastery, .title = node.node.title()});
      QCoro::Task<QString> analysing = ai->analyzeWeakness(courseName, std::move(items));
      const QString text = co_await std::move(analysing);
      if (view->mounted()) explanation_ = text;
    }
  } catch (const AiKeyMissingException& missing) {
    if (view->mounted()) showGrammarKeyMissingSnack(*view, missing.message());
  } catch (...) {
    if (view->mounted()) view->snacks()->showText(l10n::tr().explainFailed(rx::errorText(std::current_exception())));
  }
  // Success, an empty list and a failure all arrive here, so the flag is cleared in each case. The
  // single signal announces the cleared flag together with a new explanation, which was stored
  // above without a signal.
  if (self && view->mounted()) {
    explaining_ = false;
    emit changed();
  }
}

void AbilityCardViewModel::reset() {
  if (!attached() || !canReset()) return;
  runFlow(resetFlow());
}

QCoro::Task<void> AbilityCardViewModel::resetFlow() {
  const std::shared_ptr<ViewContext> view = context();
  const std::shared_ptr<AppDataWrites> writes = read(appDataWritesProvider);
  const AppLocalizations& t = l10n::tr();
  ConfirmDialogRequest request;
  request.title = t.resetAbilityModelConfirm();
  request.body = t.resetAbilityModelBody();
  request.cancelLabel = t.cancel();
  request.confirmLabel = t.reset();
  const std::shared_ptr<DialogPort> dialogs = view->dialogPort();
  QCoro::Task<std::optional<bool>> asking = dialogs->confirm(std::move(request));
  const std::optional<bool> answer = co_await std::move(asking);
  // The answer is optional: both false and no answer differ from true, so only an explicit
  // confirmation goes on to the reset.
  if (answer != true) co_return;
  try {
    QCoro::Task<void> resetting = writes->resetLearnerModel();
    co_await std::move(resetting);
  } catch (...) {
    // Nothing was forgotten for sure: the readiness stays as loaded and so does the explanation.
    qCWarning(lcScreen).noquote() << "[screen] resetting the ability model failed:"
                                  << rx::errorText(std::current_exception());
    if (view->mounted()) view->snacks()->showText(l10n::tr().genericError());
    co_return;
  }
  // The learner model is already reset here; a closed card only skips its own update and the
  // snack.
  if (!view->mounted()) co_return;
  // Only the explanation is cleared by hand; the rows change when the readiness provider reports
  // new values.
  explanation_.reset();
  emit changed();
  view->snacks()->showText(l10n::tr().abilityModelReset());
}
