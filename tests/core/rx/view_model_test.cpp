#include "core/rx/rx.h"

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
  LectureTitleViewModel(rx::ProviderContainer& container, int id) : rx::ViewModel(container), id_(id) {
    notifyOn(titleProvider(id_), &LectureTitleViewModel::titleChanged);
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

TEST(ViewModel, ReemitsPropertyChangesAndReleasesWhatItListenedTo) {
  rx::ProviderContainer container;
  auto viewModel = std::make_unique<LectureTitleViewModel>(container, 3);
  QSignalSpy titleSpy(viewModel.get(), &LectureTitleViewModel::titleChanged);
  QSignalSpy lengthSpy(viewModel.get(), &LectureTitleViewModel::lengthChanged);
  EXPECT_EQ(viewModel->property("title").toString(), "Lecture 3");

  container.read(titleProvider(3).notifier)->set("Lecture 3b");
  EXPECT_EQ(titleSpy.count(), 1);
  EXPECT_EQ(lengthSpy.count(), 1);
  EXPECT_EQ(viewModel->property("title").toString(), "Lecture 3b");

  container.read(titleProvider(3).notifier)->set("Lecture 3c");  // same length
  EXPECT_EQ(titleSpy.count(), 2);
  EXPECT_EQ(lengthSpy.count(), 1);

  viewModel.reset();
  QCoreApplication::processEvents();
  EXPECT_FALSE(container.exists(titleProvider(3)));
}

TEST(ViewModel, UsesTheRootContainerWhenCreatedWithoutOne) {
  EXPECT_THROW(rx::ViewModel(nullptr), std::logic_error);
  rx::ProviderContainer container;
  rx::ProviderContainer::setRoot(&container);
  rx::ViewModel viewModel;
  EXPECT_EQ(&viewModel.container(), &container);
  rx::ProviderContainer::setRoot(nullptr);
}

}  // namespace

#include "view_model_test.moc"
