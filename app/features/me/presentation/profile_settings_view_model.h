#pragma once

#include "services/speech/whisper_model.h"
#include "shared/screen/screen_view_model.h"

#include <QCoroTask>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The profile settings page ("/me/settings"): the three live rows of the self-hosted Whisper server (the
// Whisper model, the server's address with its edit dialog, the connection test) and the fixed
// placeholder rows. The live rows load their values once, when the page is made; until then they show
// "Base" and the default address. A result that arrives after the page has gone is dropped.
//
// Groups: header and rows; a row: index (for `tapRow`), title, icon, iconColor, value, dot, hasAction.
class ProfileSettingsViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString whisperModelName READ whisperModelName NOTIFY whisperModelChanged)
  Q_PROPERTY(QString whisperAddress READ whisperAddress NOTIFY whisperAddressChanged)
  Q_PROPERTY(QString whisperAddressShort READ whisperAddressShort NOTIFY whisperAddressChanged)
  Q_PROPERTY(bool testBusy READ testBusy NOTIFY testChanged)
  Q_PROPERTY(QString testStatusText READ testStatusText NOTIFY testChanged)
  Q_PROPERTY(QString testStatusColor READ testStatusColor NOTIFY testChanged)
  Q_PROPERTY(QVariantList groups READ groups CONSTANT)

 public:
  explicit ProfileSettingsViewModel(QObject* parent = nullptr);
  explicit ProfileSettingsViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  QString whisperModelName() const;
  WhisperModel whisperModel() const { return whisperModel_; }
  QString whisperAddress() const { return whisperAddress_; }
  QString whisperAddressShort() const;
  bool testBusy() const { return testBusy_; }
  QString testStatusText() const;
  QString testStatusColor() const;
  QVariantList groups() const;

  // The Whisper-model row: the model sheet; the row shows the model it returns.
  Q_INVOKABLE void openWhisperModel();
  // The address row: the edit dialog; the address it closes with is stored and shown.
  Q_INVOKABLE void editWhisperAddress();
  // The test row: tests the stored address; ignored while a test runs.
  Q_INVOKABLE void testWhisper();
  // A placeholder row: only a row with a route does something (pushes it).
  Q_INVOKABLE void tapRow(int index);
  Q_INVOKABLE void back();

  // The flows behind the rows, for tests.
  QCoro::Task<void> whisperModelFlow();
  QCoro::Task<void> whisperAddressFlow();
  QCoro::Task<void> whisperTestFlow();

  // The address dialog's QML file below the module's root.
  static QString whisperServerDialogFile();

 signals:
  void whisperModelChanged();
  void whisperAddressChanged();
  void testChanged();

 private:
  QCoro::Task<void> loadFlow();
  void setTestBusy(bool busy);

  WhisperModel whisperModel_ = WhisperModel::base;
  QString whisperAddress_;
  bool testBusy_ = false;
  std::optional<bool> lastTest_;
};
