#pragma once

#include "shared/dialogs/speech_sheet_rules.h"
#include "shared/screen/screen_view_model.h"

#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <set>

// The Whisper-model sheet's state: the models downloaded (read from the preferences when it is made),
// the current model, the model being downloaded and the failure's text. Choosing a downloaded model
// activates it; choosing another downloads it first (which this platform refuses, so its text shows).
// Activating stores the model and the engine "whisper" and then emits `activated`.
class WhisperModelSheetViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  // "base", "small" or "medium".
  Q_PROPERTY(QString current READ currentName WRITE setCurrentName NOTIFY stateChanged)
  // Per model, in the order base, small, medium: {model, title, subtitle, current, trailing ("ring",
  // "enabled", "enable", "downloadAndEnable"), trailingText, tappable}.
  Q_PROPERTY(QVariantList tiles READ tiles NOTIFY stateChanged)
  Q_PROPERTY(bool downloading READ downloading NOTIFY stateChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)

 public:
  explicit WhisperModelSheetViewModel(QObject* parent = nullptr);
  explicit WhisperModelSheetViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  QString currentName() const;
  void setCurrentName(const QString& name);
  QVariantList tiles() const;
  bool downloading() const { return downloading_.has_value(); }
  const QString& errorText() const { return error_; }

  // A tap on a model's tile; ignored when its tile is disabled.
  Q_INVOKABLE void choose(const QString& model);

 signals:
  void stateChanged();
  // The model stored as the one to use ("base", "small" or "medium").
  void activated(const QString& model);

 private:
  QCoro::Task<void> downloadAndActivate(WhisperModel model);
  QCoro::Task<void> activate(WhisperModel model);
  void loadDownloaded();

  WhisperModel current_ = WhisperModel::base;
  std::set<WhisperModel> downloaded_;
  std::optional<WhisperModel> downloading_;
  QString error_;
};
