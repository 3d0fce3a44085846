#pragma once

#include "shared/dialogs/speech_sheet_rules.h"
#include "shared/screen/screen_view_model.h"

#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>

class LiveSttModel;

// The speech-model sheet's state: the model set of `engine` (from liveSttModelFactoryProvider), whether
// it is complete and whether the recogniser refused it (unknown until the check answers; a failed check
// leaves it unknown, so nothing can be downloaded), and its download with progress, cancellation and the failure's text. The sheet declares
// it, so it lives as long as the sheet: its end cancels a download still running.
class SpeechModelSheetViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  // "senseVoice" or "whisperBase"; setting it makes the model and checks it.
  Q_PROPERTY(QString engine READ engineName WRITE setEngineName NOTIFY engineChanged)
  Q_PROPERTY(bool readyKnown READ readyKnown NOTIFY stateChanged)
  Q_PROPERTY(bool ready READ ready NOTIFY stateChanged)
  Q_PROPERTY(bool downloading READ downloading NOTIFY stateChanged)
  // While the download waits for another download of the model (another user's, another copy's).
  Q_PROPERTY(bool waitingForOther READ waitingForOther NOTIFY stateChanged)
  Q_PROPERTY(double progress READ progress NOTIFY stateChanged)
  Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
  // Where this account's own copy is kept in a model root other accounts can write, or why none can be
  // kept there (told as soon as the sheet has looked); else empty.
  Q_PROPERTY(QString locationText READ locationText NOTIFY stateChanged)
  // Whether no copy can be kept in such a root: the location line is then a failure's.
  Q_PROPERTY(bool cannotKeep READ cannotKeep NOTIFY stateChanged)
  // The path the sheet offers to copy (its whole path, as a line shows it): the settings file a failure
  // sends the user to, else the folder an administrator must mend before any copy can be kept; else
  // empty.
  Q_PROPERTY(QString copyablePath READ copyablePath NOTIFY stateChanged)
  Q_PROPERTY(QString copyPathLabel READ copyPathLabel CONSTANT)
  // Whether Copy path has put the shown path on the clipboard (until the state changes).
  Q_PROPERTY(bool pathCopied READ pathCopied NOTIFY stateChanged)
  // While the download waits before another attempt: the countdown and the attempt; else empty.
  Q_PROPERTY(QString retryText READ retryText NOTIFY stateChanged)
  // "Download again" when complete, else "Download".
  Q_PROPERTY(QString downloadLabel READ downloadLabel NOTIFY stateChanged)
  Q_PROPERTY(bool canDownload READ canDownload NOTIFY stateChanged)
  Q_PROPERTY(QString closeLabel READ closeLabel CONSTANT)

 public:
  explicit SpeechModelSheetViewModel(QObject* parent = nullptr);
  explicit SpeechModelSheetViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);
  ~SpeechModelSheetViewModel() override;

  QString engineName() const;
  void setEngineName(const QString& name);

  const SpeechModelSheetState& state() const { return state_; }
  bool readyKnown() const { return state_.ready.has_value(); }
  bool ready() const { return state_.ready.value_or(false); }
  bool downloading() const { return state_.downloading; }
  bool waitingForOther() const { return state_.downloading && state_.waitingForOther; }
  double progress() const { return progressFraction(state_.receivedBytes, engine_); }
  QString statusText() const { return speechModelStatusLine(state_, engine_); }
  QString errorText() const { return speechModelErrorLine(state_); }
  QString locationText() const { return speechModelLocationLine(state_); }
  QString retryText() const { return speechModelRetryLine(state_); }
  bool cannotKeep() const { return !state_.cannotKeep.isEmpty(); }
  QString copyablePath() const;
  QString copyPathLabel() const;
  bool pathCopied() const { return copied_ && !copyablePath().isEmpty(); }
  QString downloadLabel() const;
  // Not where no copy can be kept: an administrator must act first.
  bool canDownload() const { return model_ != nullptr && readyKnown() && !state_.downloading && !cannotKeep(); }
  QString closeLabel() const { return standardCloseLabel(); }

  // Downloads the set: a complete one again beside the installed one, which it replaces once complete;
  // an incomplete one is completed.
  Q_INVOKABLE void download();
  // Stops the running download, or its wait for another one; the sheet returns to its state before,
  // without an error.
  Q_INVOKABLE void cancel();
  // Puts `copyablePath`, as the sheet's text shows it, on the clipboard; then `pathCopied` says so.
  Q_INVOKABLE void copyShownPath();

 signals:
  void engineChanged();
  void stateChanged();

 private:
  QCoro::Task<void> prepare();
  QCoro::Task<void> runDownload();
  QCoro::Task<void> checkReady();
  QCoro::Task<void> copyPath(QString path);
  void update(const SpeechModelSheetState& next);
  // The seconds left of the wait before the next attempt, on the model's clock.
  void refreshRetry();

  bool engineSet_ = false;
  LiveSttEngine engine_ = LiveSttEngine::whisperBase;
  std::shared_ptr<LiveSttModel> model_;
  SpeechModelSheetState state_;
  bool copied_ = false;
  qint64 retryAtMs_ = 0;  // when the awaited attempt starts, on the model's clock
  QTimer retryTick_;
};
