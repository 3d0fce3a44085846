/*
 * Turns the lectures offered for one course and the user's ticks into list rows and button state.
 * Setting the course starts a subscription in watch(); each value that arrives updates scopes_,
 * and show() rebuilds the rows from scopes_ and chosen_. Ticking changes chosen_ and goes through
 * show() as well, so rows, label and enablement change together on sheetChanged.
 */
#include "shared/dialogs/quiz_scope_sheet_view_model.h"

#include "l10n/bidi_isolate.h"
#include "models/quiz_providers.h"
#include "shared/dialogs/quiz_scope_rules.h"

#include <QVariantMap>

namespace {

QStringList scopeLectureRoles() {
  return {QStringLiteral("recordingId"), QStringLiteral("title"), QStringLiteral("subtitle"), QStringLiteral("chosen")};
}

}  // namespace

QuizScopeSheetViewModel::QuizScopeSheetViewModel(QObject* parent)
    : rx::ViewModel(parent), lectures_(scopeLectureRoles()) {
  lectures_.setRowKey(QStringLiteral("recordingId"));
}

QuizScopeSheetViewModel::QuizScopeSheetViewModel(rx::ProviderContainer& container, QObject* parent)
    : rx::ViewModel(container, parent), lectures_(scopeLectureRoles()) {
  lectures_.setRowKey(QStringLiteral("recordingId"));
}

void QuizScopeSheetViewModel::setCourseId(qint64 courseId) {
  if (courseId == courseId_) return;
  courseId_ = courseId;
  emit courseIdChanged();
  watch();
}

void QuizScopeSheetViewModel::watch() {
  // The old subscription ends first, so no value of the previous course can land in the state
  // cleared below. Clearing chosen_ makes the new course start with every lecture ticked.
  stopListening();
  scopes_.reset();
  chosen_.reset();
  lectures_.setLoading();
  emit sheetChanged();
  listen(
      courseQuizScopesProvider(courseId_),
      [this](const rx::AsyncValue<std::vector<QuizScope>>& value) {
        // Loading or failed: no value, the sheet shows its progress area.
        if (!value.hasValue() || value.hasError()) {
          // The rows already show loading, so nothing is signalled again. Only scopes_ is dropped
          // below; chosen_ stays, and the ticks are back when a list returns.
          if (!scopes_) return;
          scopes_.reset();
        } else {
          scopes_ = value.value();
          // The first list chooses every lecture; later lists keep the user's choice.
          if (!chosen_) chosen_ = quiz_scope::initialChoice(*scopes_);
        }
        show();
      },
      {.fireImmediately = true});
}

void QuizScopeSheetViewModel::show() {
  if (!scopes_) {
    lectures_.setLoading();
  } else {
    const QList<qint64> chosen = this->chosen();
    QList<QVariantMap> rows;
    for (const QuizScope& scope : *scopes_) {
      rows.append(QVariantMap{{QStringLiteral("recordingId"), scope.recording.id()},
                              {QStringLiteral("title"), l10n::displayText(scope.recording.title())},
                              {QStringLiteral("subtitle"),
                               quiz_scope::subtitle(scope.recording.createdAt(), scope.questionCount)},
                              {QStringLiteral("chosen"), chosen.contains(scope.recording.id())}});
    }
    lectures_.setRows(std::move(rows));
  }
  emit sheetChanged();
}

bool QuizScopeSheetViewModel::allChosen() const { return scopes_ && quiz_scope::allChosen(*scopes_, chosen()); }

QString QuizScopeSheetViewModel::startLabel() const {
  return quiz_scope::startLabel(scopes_.value_or(std::vector<QuizScope>()), chosen());
}

// The rule alone gives true for an empty list, so a list that has not arrived must be excluded
// here.
bool QuizScopeSheetViewModel::canStart() const { return scopes_ && quiz_scope::canStart(*scopes_, chosen()); }

void QuizScopeSheetViewModel::setAllChosen(bool chosen) {
  if (!scopes_) return;
  // Unticking "All" stores an empty list rather than no value; with no value, the next list to
  // arrive would tick everything again.
  chosen_ = chosen ? quiz_scope::initialChoice(*scopes_) : QList<qint64>();
  show();
}

void QuizScopeSheetViewModel::setChosen(double recordingId, bool chosen) {
  if (!scopes_) return;
  // Order follows the ticks: from {5, 7}, unticking 5 and ticking it again gives {7, 5}.
  chosen_ = quiz_scope::withChoice(this->chosen(), qint64(recordingId), chosen);
  show();
}

QVariantList QuizScopeSheetViewModel::result() const {
  QVariantList ids;
  // An empty answer also means the whole course, so canStart() is what tells a loading sheet
  // apart.
  if (!scopes_) return ids;
  for (const qint64 id : quiz_scope::result(*scopes_, chosen())) ids.append(id);
  return ids;
}
