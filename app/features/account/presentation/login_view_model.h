#pragma once

#include "shared/screen/screen_view_model.h"

#include <QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The sign-in screen: the e-mail address (the route's, else the last one that signed in), the password
// and the remember-me choice, signed in through the account controller. A refusal or a network failure
// becomes the red error line above the button with the fields kept; any other failure is logged by its
// kind only and shows `genericError`. It leads to the password reset and to the registration, and leaves
// with true (or goes to the Me tab with nothing beneath it) once the member is signed in.
//
// The typed texts live here; the password is emptied when the view model goes with its page, and
// nothing here logs a password or an address.
class LoginViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  // The route's "email"; empty: none.
  Q_PROPERTY(QString initialEmail READ initialEmail WRITE setInitialEmail NOTIFY changed)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
  Q_PROPERTY(bool remember READ remember WRITE setRemember NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
  Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
  // Whether a page lies beneath this one, so that the back arrow (and Escape) can close it.
  Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)

 public:
  explicit LoginViewModel(QObject* parent = nullptr);
  explicit LoginViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);
  ~LoginViewModel() override;

  const QString& initialEmail() const { return initialEmail_; }
  void setInitialEmail(const QString& email);
  const QString& email() const { return email_; }
  void setEmail(const QString& email);
  const QString& password() const { return password_; }
  void setPassword(const QString& password);
  bool remember() const { return remember_; }
  void setRemember(bool remember);
  bool busy() const { return busy_; }
  const QString& error() const { return error_; }
  const QString& emailError() const { return emailError_; }
  const QString& passwordError() const { return passwordError_; }
  bool canGoBack() const;

  // The page has opened: fills the e-mail field (once).
  Q_INVOKABLE void start();
  Q_INVOKABLE void submit();
  Q_INVOKABLE void forgotPassword();
  Q_INVOKABLE void createAccount();
  // The back arrow (or Escape): closes the page when a page lies beneath it.
  Q_INVOKABLE void back();

  QCoro::Task<void> submitFlow();
  QCoro::Task<void> forgotPasswordFlow();
  QCoro::Task<void> createAccountFlow();

 signals:
  void changed();

 private:
  void leave();

  QString initialEmail_;
  QString email_;
  QString password_;
  bool remember_ = true;
  bool busy_ = false;
  bool started_ = false;
  QString error_;
  QString emailError_;
  QString passwordError_;
};
