/*
 * Exercises rx::ViewModel from both sides: provider changes that come out as Qt notify signals,
 * and coroutines whose failures end up in a hook and in the log. The property tests change a
 * provider through the container and count signals with spies, then check what is left once the
 * view model is gone. The flow tests park a coroutine on a gate, so each can decide what is still
 * alive when the failure happens. Opening the gate runs the flow to its end before open() returns,
 * which is why the checks follow without turning the event loop.
 */
#include "core/app_error.h"
#include "core/rx/flows_in_flight.h"
#include "core/rx/rx.h"

#include "support/gate.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

namespace {

const auto titleProvider = rx::StateProvider<QString>::family<int>(
    "titleProvider", [](rx::Ref&, int id) { return QStringLiteral("Lecture %1").arg(id); });

class LectureTitleViewModel : public rx::ViewModel {
  Q_OBJECT
  Q_PROPERTY(QString title READ title NOTIFY titleChanged)
  Q_PROPERTY(int length READ length NOTIFY lengthChanged)

 public:
  // Registers no listeners, so provider changes raise neither signal on an object built this way.
  explicit LectureTitleViewModel(QObject* parent) : rx::ViewModel(parent), id_(0) {}
  LectureTitleViewModel(rx::ProviderContainer& container, int id) : rx::ViewModel(container), id_(id) {
    notifyOn(titleProvider(id_), &LectureTitleViewModel::titleChanged);
    // Listens to the length alone, so a new title of equal length stays silent: "Lecture 3b" to
    // "Lecture 3c" is 10 characters both times.
    notifyOn(titleProvider(id_).select([](const QString& title) { return int(title.size()); }),
             &LectureTitleViewModel::lengthChanged);
  }

  QString title() const { return read(titleProvider(id_)); }
  int length() const { return int(title().size()); }

 signals:
  void titleChanged();
  void lengthChanged();

 private:
  int id_;
};

// Adds nothing but its own class name, which the setup error must show instead of the base's.
class LectureTitleViewModelWithoutContainer : public LectureTitleViewModel {
  Q_OBJECT

 public:
  explicit LectureTitleViewModelWithoutContainer(QObject* parent) : LectureTitleViewModel(parent) {}
};

TEST(ViewModel, ReemitsPropertyChangesAndReleasesWhatItListenedTo) {
  rx::ProviderContainer container;
  auto viewModel = std::make_unique<LectureTitleViewModel>(container, 3);
  QSignalSpy titleSpy(viewModel.get(), &LectureTitleViewModel::titleChanged);
  QSignalSpy lengthSpy(viewModel.get(), &LectureTitleViewModel::lengthChanged);
  EXPECT_EQ(viewModel->property("title").toString(), "Lecture 3");

  // The title grows from 9 to 10 characters, so both signals fire.
  container.read(titleProvider(3).notifier)->set("Lecture 3b");
  EXPECT_EQ(titleSpy.count(), 1);
  EXPECT_EQ(lengthSpy.count(), 1);
  EXPECT_EQ(viewModel->property("title").toString(), "Lecture 3b");

  container.read(titleProvider(3).notifier)->set("Lecture 3c");  // same length
  EXPECT_EQ(titleSpy.count(), 2);
  EXPECT_EQ(lengthSpy.count(), 1);

  viewModel.reset();
  // Gives a release queued on the event loop its turn before the provider is looked up.
  QCoreApplication::processEvents();
  EXPECT_FALSE(container.exists(titleProvider(3)));
}

TEST(ViewModel, UsesTheRootContainerAndSaysSoWhenThereIsNone) {
  rx::ProviderContainer container;
  rx::ProviderContainer::setRoot(&container);
  {
    rx::ViewModel viewModel;
    EXPECT_EQ(&viewModel.container(), &container);
    EXPECT_TRUE(viewModel.attached());
  }
  // Leaves no root for the second half, and no pointer to the local container after the test.
  rx::ProviderContainer::setRoot(nullptr);

  // Before the application's container: no exception (QML would end the process on it), a container
  // that is not the application's, and one critical line naming the class.
  test_support::LogCapture log;
  LectureTitleViewModel* created = nullptr;
  {
    // Deletes the view model at the end of this block, so created may be used only inside it.
    QObject owner;
    EXPECT_NO_THROW(created = new LectureTitleViewModelWithoutContainer(&owner));
    EXPECT_FALSE(created->attached());
    EXPECT_NE(&created->container(), &container);
    // While the base constructor runs, the object's meta-object is still the base's; the derived
    // name is checked after a turn of the loop.
    QCoreApplication::processEvents();
    EXPECT_TRUE(created->setupError().contains(QStringLiteral("LectureTitleViewModelWithoutContainer")))
        << created->setupError().toStdString();
  }
  EXPECT_EQ(log.lines().filter(QStringLiteral("created before the application's provider container")).size(), 1)
      << log.lines().join('\n').toStdString();
}

// A view model whose flows fail; it remembers what reached its failure hook.
class FailingFlowsViewModel : public rx::ViewModel {
 public:
  explicit FailingFlowsViewModel(rx::ProviderContainer& container) : rx::ViewModel(container) {}
  using rx::ViewModel::runFlow;
  QStringList failures;

 protected:
  void flowFailed(const QString& message) override { failures.append(message); }
};

// The callback is taken by value and lives in the coroutine frame, while the gate is a reference
// and must outlive the suspended flow.
QCoro::Task<void> failAfter(test_support::Gate& gate, std::function<void()> fail) {
  co_await gate;
  fail();
}

TEST(ViewModelFlows, AFailureIsLoggedAndReportedWhileTheViewModelLives) {
  rx::ProviderContainer container;
  // An empty message marks the flow that ends normally. The thrown int carries no text, so a fixed
  // one is expected.
  const struct {
    const char* name;
    std::function<void()> fail;
    QString message;
  } cases[] = {
      {"app error", [] { throw AppError(QStringLiteral("Keine Verbindung")); }, QStringLiteral("Keine Verbindung")},
      {"standard", [] { throw std::runtime_error("disk full"); }, QStringLiteral("disk full")},
      {"other", [] { throw 42; }, QStringLiteral("unknown failure")},
      {"none", [] {}, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::LogCapture log;
    FailingFlowsViewModel viewModel(container);
    test_support::Gate gate;
    // The count is not tied to this view model, so it is compared with a starting value.
    const int before = rx::flowsInFlight();
    viewModel.runFlow(failAfter(gate, c.fail));
    EXPECT_TRUE(viewModel.failures.isEmpty());
    EXPECT_EQ(rx::flowsInFlight(), before + 1);
    gate.open();
    // Counted out however it ended.
    EXPECT_EQ(rx::flowsInFlight(), before);
    if (c.message.isEmpty()) {
      EXPECT_TRUE(viewModel.failures.isEmpty());
      EXPECT_TRUE(log.warnings().isEmpty());
    } else {
      EXPECT_EQ(viewModel.failures, QStringList{c.message});
      ASSERT_EQ(log.warnings().size(), 1);
      EXPECT_TRUE(log.warnings().at(0).startsWith(QStringLiteral("[screen]")));
      EXPECT_TRUE(log.warnings().at(0).contains(c.message));
    }
  }
}

TEST(ViewModelFlows, AFlowThatFailsAfterItsViewModelIsGoneIsOnlyLogged) {
  rx::ProviderContainer container;
  test_support::LogCapture log;
  test_support::Gate gate;
  auto viewModel = std::make_unique<FailingFlowsViewModel>(container);
  viewModel->runFlow(failAfter(gate, [] { throw std::runtime_error("late"); }));
  // The flow is still suspended here and outlives its view model; afterwards the log is the only
  // place its failure can show.
  viewModel.reset();
  gate.open();
  ASSERT_EQ(log.warnings().size(), 1);
  EXPECT_TRUE(log.warnings().at(0).contains(QStringLiteral("late")));
}

}  // namespace

#include "view_model_test.moc"
