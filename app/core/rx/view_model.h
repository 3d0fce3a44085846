#pragma once

#include "core/rx/provider_kinds.h"

#include <QObject>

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
class ViewModel : public QObject {
  Q_OBJECT

 public:
  // Uses the application's root container (ProviderContainer::root()); QML creates view models this way.
  explicit ViewModel(QObject* parent = nullptr);
  explicit ViewModel(ProviderContainer& container, QObject* parent = nullptr);
  ~ViewModel() override;

  ProviderContainer& container() const { return *container_; }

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

 private:
  ProviderContainer* container_;
  std::vector<Subscription> subscriptions_;
};

}  // namespace rx
