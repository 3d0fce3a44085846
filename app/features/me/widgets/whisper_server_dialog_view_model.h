#pragma once

#include "shared/screen/screen_view_model.h"

#include <QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The address dialog's connection test while the dialog is open: the probing flag, and the message of
// the last finished test with whether it succeeded. A test that ends after the dialog closed shows
// nothing.
class WhisperServerDialogViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool probing READ probing NOTIFY probeChanged)
  Q_PROPERTY(QString message READ message NOTIFY probeChanged)
  Q_PROPERTY(bool succeeded READ succeeded NOTIFY probeChanged)

 public:
  explicit WhisperServerDialogViewModel(QObject* parent = nullptr);
  explicit WhisperServerDialogViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  bool probing() const { return probing_; }
  QString message() const { return message_; }
  bool succeeded() const { return succeeded_; }

  // Tests the address as typed (saved or not); ignored while a test runs.
  Q_INVOKABLE void probe(const QString& address);
  QCoro::Task<void> probeFlow(QString address);

 signals:
  void probeChanged();

 private:
  bool probing_ = false;
  QString message_;
  bool succeeded_ = false;
};
