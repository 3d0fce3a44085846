#pragma once

#include "features/me/widgets/ability_card_rules.h"
#include "shared/screen/screen_view_model.h"

#include <QCoroTask>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

// The learning-ability card of the Me tab: the exam readiness of every course (the course list and the
// readiness map; either counts as empty while it loads or after it failed), an AI explanation of the
// first course's weakest knowledge points, and the reset of the whole learner model. The explanation
// lives as long as the card; a reset clears it.
class AbilityCardViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool hasCourses READ hasCourses NOTIFY changed)
  // The courses, each {id, name, percent, fill}.
  Q_PROPERTY(QVariantList rows READ rowList NOTIFY changed)
  Q_PROPERTY(bool explaining READ explaining NOTIFY changed)
  Q_PROPERTY(QString explanation READ explanationText NOTIFY changed)
  Q_PROPERTY(bool canExplain READ canExplain NOTIFY changed)
  Q_PROPERTY(bool canReset READ canReset NOTIFY changed)

 public:
  explicit AbilityCardViewModel(QObject* parent = nullptr);
  explicit AbilityCardViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  bool hasCourses() const { return !courses_.empty(); }
  const std::vector<ReadinessRow>& rows() const { return rows_; }
  QVariantList rowList() const;
  bool explaining() const { return explaining_; }
  const std::optional<QString>& explanation() const { return explanation_; }
  QString explanationText() const { return explanation_.value_or(QString()); }
  bool canExplain() const { return abilityButtons(hasCourses(), explaining_).explain; }
  bool canReset() const { return abilityButtons(hasCourses(), explaining_).reset; }

  // Explains the weak spots of the first course of the list (after the language-model consent).
  Q_INVOKABLE void explain();
  // After a confirmation, forgets the learner model of every course.
  Q_INVOKABLE void reset();

  // The flows behind the operations, for tests to await.
  QCoro::Task<void> explainFlow();
  QCoro::Task<void> resetFlow();

 signals:
  void changed();

 private:
  void start();
  void recompute();
  void setExplaining(bool explaining);

  std::vector<Course> courses_;
  std::vector<ReadinessRow> rows_;
  bool explaining_ = false;
  std::optional<QString> explanation_;
};
