#pragma once

#include "shared/ports/nav_port.h"
#include "shared/ports/snack_port.h"

#include <QCoroSignal>
#include <QList>
#include <QObject>
#include <QStringList>

#include <optional>

namespace test_support {

// A navigation port that records every call as "go /x", "push /x", "replace /x" or "pop", with the extra
// values and pop results apart; a page pushed for a result finishes when the test calls `finishPushed`.
// `canPop` answers what the test scripted (true unless told otherwise).
class RecordingNavPort final : public QObject, public NavPort {
  Q_OBJECT

 public:
  const QStringList& calls() const { return calls_; }
  // The location of the last `go`, or empty.
  QString lastGo() const {
    for (auto it = calls_.crbegin(); it != calls_.crend(); ++it) {
      if (it->startsWith(QLatin1String("go "))) return it->mid(3);
    }
    return {};
  }

  // The extra value of each push and replacement, in order.
  const QList<QVariant>& extras() const { return extras_; }
  // The result of each pop, in order (an invalid QVariant for a pop without one).
  const QList<QVariant>& popResults() const { return popResults_; }
  void setCanPop(bool canPop) { canPop_ = canPop; }

  void go(const QString& location) override { calls_.append(QStringLiteral("go ") + location); }
  void push(const QString& location, const QVariant& extra) override {
    calls_.append(QStringLiteral("push ") + location);
    extras_.append(extra);
  }
  QCoro::Task<std::optional<QVariant>> pushForResult(QString location, QVariant extra) override {
    calls_.append(QStringLiteral("push ") + location);
    extras_.append(extra);
    co_await qCoro(this, &RecordingNavPort::pushedFinished);
    co_return std::exchange(result_, std::nullopt);
  }
  void pushReplacement(const QString& location, const QVariant& extra) override {
    calls_.append(QStringLiteral("replace ") + location);
    extras_.append(extra);
  }
  void pop(const QVariant& result) override {
    calls_.append(QStringLiteral("pop"));
    popResults_.append(result);
  }
  bool canPop() const override { return canPop_; }

  // Ends the waiting `pushForResult` with `result`.
  void finishPushed(std::optional<QVariant> result) {
    result_ = std::move(result);
    emit pushedFinished();
  }

 signals:
  void pushedFinished();

 private:
  QStringList calls_;
  QList<QVariant> extras_;
  QList<QVariant> popResults_;
  bool canPop_ = true;
  std::optional<QVariant> result_;
};

// A snack port that keeps every snack it was asked for.
class RecordingSnackPort final : public SnackPort {
 public:
  const QList<SnackRequest>& shown() const { return shown_; }
  QStringList texts() const {
    QStringList texts;
    for (const SnackRequest& snack : shown_) texts.append(snack.text);
    return texts;
  }

  void show(SnackRequest request) override { shown_.append(std::move(request)); }
  // Takes away only the snack shown last, as the window's port does.
  void withdraw(const QString& text) override {
    if (!shown_.isEmpty() && shown_.last().text == text) withdrawn_.append(text);
  }
  // The texts of the snacks taken away, in order.
  const QStringList& withdrawn() const { return withdrawn_; }

 private:
  QList<SnackRequest> shown_;
  QStringList withdrawn_;
};

}  // namespace test_support
