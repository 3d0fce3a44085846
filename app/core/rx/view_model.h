#pragma once

#include "core/rx/provider_kinds.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <vector>

namespace rx {

// Base of the QObjects through which QML reaches providers. A view model reads providers in its
// property getters and re-emits the properties' NOTIFY signals when the providers change:
//
//   class LectureViewModel : public rx::ViewModel {
//     Q_OBJECT
//     Q_PROPERTY(bool refining READ refining NOTIFY refiningChanged)
//    public:
//     explicit LectureViewModel(QObject* parent = nullptr) : rx::ViewModel(parent) {
//       notifyOn(speakerRefineUiProvider.select([this](const auto& s) { return s.isRunning(id_); }),
//                &LectureViewModel::refiningChanged);
//     }
//     bool refining() const { return read(speakerRefineUiProvider).isRunning(id_); }
//    signals:
//     void refiningChanged();
//   };
//
// Its subscriptions end with the object, which releases auto-dispose providers it was listening to.
//
// A view model's operations run as flows (`runFlow`): coroutines that nobody awaits. An exception that
// escapes a flow is logged as "[screen] ..." and handed to `flowFailed` while the view model lives; it
// never ends the application.
class ViewModel : public QObject {
  Q_OBJECT

 public:
  // Uses the application's root container (ProviderContainer::root()); QML creates view models this way.
  // Created before the application has a container (a programming error), it does not throw inside QML's
  // creation: it logs a critical line naming its class, reads from an empty container of its own and
  // says so through `attached()` and `setupError()`.
  explicit ViewModel(QObject* parent = nullptr);
  explicit ViewModel(ProviderContainer& container, QObject* parent = nullptr);
  ~ViewModel() override;

  ProviderContainer& container() const { return *container_; }
  // False when this view model was created before the application's container.
  bool attached() const { return setupError_.isEmpty(); }
  // The reason it is not attached, ready for the log; empty when it is.
  const QString& setupError() const { return setupError_; }

 protected:
  template <Listenable L>
  typename L::Result read(const L& source) const {
    return container_->read(source);
  }

  // Listens to `source` until stopListening() or the end of this object.
  template <Listenable L, typename F>
  void listen(const L& source, F onChange, ListenOptions options = {}) {
    subscriptions_.push_back(container_->listen(source, std::move(onChange), std::move(options)));
  }

  // Emits `signal` (a NOTIFY signal of a property that reads `source`) whenever `source` changes.
  template <Listenable L, typename Object>
  void notifyOn(const L& source, void (Object::*signal)()) {
    static_assert(std::is_base_of_v<ViewModel, Object>);
    Object* self = static_cast<Object*>(this);
    listen(source, [self, signal](const auto&) { emit(self->*signal)(); });
  }

  // Ends every subscription, e.g. before listening to the providers of another recording id.
  void stopListening();

  // Starts `flow` without waiting for it. The flow must not touch this object after a wait unless it
  // checked that the object still lives (for example through a QPointer).
  void runFlow(QCoro::Task<void> flow);
  // Called with the message of an exception that ended a flow, while this object lives. The base only
  // logs (runFlow did); screens show the message.
  virtual void flowFailed(const QString& message);

 public:
  // The flow runner's way to `flowFailed`; not for other callers.
  void flowFailedFromRunner(const QString& message);

 private:

  ProviderContainer* container_;
  QString setupError_;
  std::vector<Subscription> subscriptions_;
};

}  // namespace rx
