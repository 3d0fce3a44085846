#pragma once

#include "core/clock.h"
#include "features/account/widgets/account_form_rules.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

// The state behind the resend button of the code step: the seconds left before the code may be sent
// again, counted down once a second on a Sleeper (a timer in the application, a manual one in tests),
// and the sending flag while the action runs. The action sends the code again and gives the new wait,
// or nothing when sending failed; in every case the sending flag is cleared, and only a new wait starts
// the countdown again, so a failed resend leaves the button enabled.
class ResendCountdown : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("A view model owns the countdown of its resend button")
  Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY changed)
  Q_PROPERTY(bool sending READ sending NOTIFY changed)
  Q_PROPERTY(QString label READ label NOTIFY changed)
  Q_PROPERTY(bool ready READ ready NOTIFY changed)

 public:
  using Action = std::function<QCoro::Task<std::optional<int>>()>;

  explicit ResendCountdown(QObject* parent = nullptr);

  void setSleeper(std::shared_ptr<Sleeper> sleeper) { sleeper_ = std::move(sleeper); }
  void setAction(Action action) { action_ = std::move(action); }

  int secondsLeft() const { return left_; }
  bool sending() const { return sending_; }
  account_form::ResendButtonState state() const { return account_form::resendButtonState(sending_, left_); }
  QString label() const { return state().label; }
  // The button may be pressed.
  bool ready() const { return state().enabled; }

  // Ends a running countdown and counts down from `seconds` (none below 1).
  void start(int seconds);
  // Ends a running countdown, leaving the seconds as they are.
  void stop();

  // The button was pressed: runs the action unless the button is disabled.
  Q_INVOKABLE void press();
  QCoro::Task<void> pressFlow();

 signals:
  void changed();

 private:
  std::shared_ptr<Sleeper> sleeper_ = Sleeper::real();
  Action action_;
  int left_ = 0;
  bool sending_ = false;
  quint64 generation_ = 0;
};
