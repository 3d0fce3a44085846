#pragma once

#include "features/account/widgets/resend_countdown.h"
#include "shared/screen/screen_view_model.h"

#include <QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Which of the two e-mail code flows a page runs.
enum class EmailFlow { registration, resetPassword };

// The registration and password-reset flows: the e-mail address (step 0), the six-digit code the
// account service mails to it (1), the password (2) and the closing step (3). Every request sends the
// address trimmed and lower-cased. A refusal or a network failure becomes the red error line under the
// step, which then stays as it was; any other failure is logged by its kind only and shows
// `genericError` the same way. Field errors are set when a step is submitted, not while typing.
//
// The typed texts live here (the page's fields follow them); they are emptied when the view model goes
// with its page, and nothing here logs a password, a code, a token or an address.
class EmailCodeFlowViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  // "register" or "resetPassword".
  Q_PROPERTY(QString flow READ flowName WRITE setFlowName NOTIFY changed)
  // The address to start with (the reset route's "email"); empty: none.
  Q_PROPERTY(QString initialEmail READ initialEmail WRITE setInitialEmail NOTIFY changed)
  Q_PROPERTY(bool registration READ registration NOTIFY changed)
  Q_PROPERTY(int step READ step NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
  Q_PROPERTY(QString code READ code NOTIFY changed)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
  Q_PROPERTY(QString passwordConfirm READ passwordConfirm WRITE setPasswordConfirm NOTIFY changed)
  Q_PROPERTY(QString nickname READ nickname WRITE setNickname NOTIFY changed)
  Q_PROPERTY(bool remember READ remember WRITE setRemember NOTIFY changed)
  // The address the code was sent to, as it is sent.
  Q_PROPERTY(QString address READ address NOTIFY changed)
  Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
  Q_PROPERTY(QString codeError READ codeError NOTIFY changed)
  Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
  Q_PROPERTY(QString confirmError READ confirmError NOTIFY changed)
  Q_PROPERTY(ResendCountdown* resend READ resend CONSTANT)

 public:
  static constexpr int kEmailStep = 0;
  static constexpr int kCodeStep = 1;
  static constexpr int kPasswordStep = 2;
  static constexpr int kDoneStep = 3;

  explicit EmailCodeFlowViewModel(QObject* parent = nullptr);
  explicit EmailCodeFlowViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);
  ~EmailCodeFlowViewModel() override;

  EmailFlow flow() const { return flow_; }
  void setFlow(EmailFlow flow);
  QString flowName() const;
  void setFlowName(const QString& name);
  const QString& initialEmail() const { return initialEmail_; }
  void setInitialEmail(const QString& email);
  bool registration() const { return flow_ == EmailFlow::registration; }
  int step() const { return step_; }
  bool busy() const { return busy_; }
  const QString& error() const { return error_; }
  const QString& email() const { return email_; }
  void setEmail(const QString& email);
  const QString& code() const { return code_; }
  const QString& password() const { return password_; }
  void setPassword(const QString& password);
  const QString& passwordConfirm() const { return passwordConfirm_; }
  void setPasswordConfirm(const QString& confirm);
  const QString& nickname() const { return nickname_; }
  void setNickname(const QString& nickname);
  bool remember() const { return remember_; }
  void setRemember(bool remember);
  QString address() const;
  const QString& emailError() const { return emailError_; }
  const QString& codeError() const { return codeError_; }
  const QString& passwordError() const { return passwordError_; }
  const QString& confirmError() const { return confirmError_; }
  ResendCountdown* resend() { return &resend_; }
  ResendCountdown& countdown() { return resend_; }
  int resendAfter() const { return resendAfter_; }

  // Step 0: asks for a code and moves on to step 1 when it was sent.
  Q_INVOKABLE void submitEmail();
  // The code field was edited: keeps its digits (at most six) and sends them when an edit made them six.
  Q_INVOKABLE void editCode(const QString& text);
  // Step 1: sends the code and moves on to step 2 when the service accepts it.
  Q_INVOKABLE void submitCode();
  // Step 2: completes the registration (which signs in) or sets the new password, then step 3.
  Q_INVOKABLE void submitPassword();
  // Back to step 0 with the code emptied and the error cleared.
  Q_INVOKABLE void changeEmail();
  // The app bar's back arrow (or Escape): closes the page on steps 0 and 3, else goes back a step.
  Q_INVOKABLE void back();
  // The closing step's button.
  Q_INVOKABLE void finish();
  // "Already have an account? Sign in".
  Q_INVOKABLE void signInInstead();

  // The flows behind the operations, for tests to await.
  QCoro::Task<void> submitEmailFlow();
  QCoro::Task<void> submitCodeFlow();
  QCoro::Task<void> submitPasswordFlow();

 signals:
  void changed();

 private:
  void init();
  void setStep(int step);
  void clearFieldErrors();
  using Stage = QCoro::Task<void> (EmailCodeFlowViewModel::*)();
  // Runs one submit: busy and no error while it runs; a refusal becomes the error line.
  QCoro::Task<void> runAction(Stage stage);
  QCoro::Task<void> emailStage();
  QCoro::Task<void> codeStage();
  QCoro::Task<void> passwordStage();
  // Asks the service for a code; the wait before another, or nothing when it was refused.
  QCoro::Task<std::optional<int>> sendCode();
  QCoro::Task<std::optional<int>> resendCode();

  EmailFlow flow_ = EmailFlow::registration;
  QString initialEmail_;
  int step_ = kEmailStep;
  int resendAfter_ = 60;
  std::optional<QString> verifyToken_;
  bool remember_ = true;
  bool busy_ = false;
  QString error_;
  QString email_;
  QString code_;
  QString password_;
  QString passwordConfirm_;
  QString nickname_;
  QString emailError_;
  QString codeError_;
  QString passwordError_;
  QString confirmError_;
  ResendCountdown resend_;
};
