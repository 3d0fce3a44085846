#include "core/rx/view_model.h"

#include "core/rx/flows_in_flight.h"

#include "core/app_error.h"
#include "core/log_categories.h"

#include <QPointer>
#include <QTimer>

#include <exception>

namespace rx {

namespace {

// The container of view models created before the application's: empty, never the root, so nothing
// they read reaches the application's services.
ProviderContainer& detachedContainer() {
  static auto* container = new ProviderContainer();
  return *container;
}

QString messageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const AppError& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown failure");
  }
}

// Flows started and not ended; only the UI thread runs flows.
int runningFlows = 0;

struct RunningFlow {
  RunningFlow() { ++runningFlows; }
  ~RunningFlow() { --runningFlows; }
  RunningFlow(const RunningFlow&) = delete;
  RunningFlow& operator=(const RunningFlow&) = delete;
};

// Awaits the flow and reports what escaped it. Nobody awaits this task; QCoro frees it when it ends.
QCoro::Task<void> driveFlow(QCoro::Task<void> flow, QPointer<ViewModel> owner, QString ownerClass) {
  const RunningFlow running;
  std::exception_ptr error;
  try {
    co_await std::move(flow);
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return;
  const QString message = messageOf(error);
  qCWarning(lcScreen).noquote() << "[screen]" << ownerClass << "flow failed:" << message;
  if (owner) owner->flowFailedFromRunner(message);
}

}  // namespace

int flowsInFlight() { return runningFlows; }

ViewModel::ViewModel(QObject* parent) : QObject(parent) {
  container_ = ProviderContainer::root();
  if (container_ == nullptr) {
    container_ = &detachedContainer();
    setupError_ = QStringLiteral("a view model was created before the application's provider container");
    // Logged one turn later, when the object is complete and its class name is its own.
    QTimer::singleShot(0, this, [this] {
      setupError_ = QStringLiteral("%1 was created before the application's provider container; it shows nothing")
                        .arg(QString::fromLatin1(metaObject()->className()));
      qCCritical(lcScreen).noquote() << "[screen]" << setupError_;
    });
  }
}

ViewModel::ViewModel(ProviderContainer& container, QObject* parent) : QObject(parent), container_(&container) {}

ViewModel::~ViewModel() { stopListening(); }

void ViewModel::stopListening() {
  // Closed one by one from a moved-out list: closing may run code that touches this object.
  for (auto& subscription : std::exchange(subscriptions_, {})) subscription.close();
}

void ViewModel::runFlow(QCoro::Task<void> flow) {
  driveFlow(std::move(flow), QPointer<ViewModel>(this), QString::fromLatin1(metaObject()->className()));
}

void ViewModel::flowFailed(const QString&) {}

void ViewModel::flowFailedFromRunner(const QString& message) { flowFailed(message); }

}  // namespace rx
