#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace rx {

namespace detail {
template <typename N>
class NotifierElement;
}

// Holds a state and publishes each new one. A StateNotifierProvider builds the notifier and tells its
// listeners about every setState. Once its provider is disposed the notifier is no longer mounted and
// setState does nothing, so late results of asynchronous work are dropped without error.
template <typename S>
class StateNotifier : public std::enable_shared_from_this<StateNotifier<S>> {
 public:
  using StateType = S;

  explicit StateNotifier(S initial) : state_(std::move(initial)) {}
  virtual ~StateNotifier() = default;
  StateNotifier(const StateNotifier&) = delete;
  StateNotifier& operator=(const StateNotifier&) = delete;

  const S& state() const { return state_; }
  bool mounted() const { return mounted_; }

 protected:
  // Replaces the state and notifies listeners (every call notifies, also with an equal state).
  void setState(S next) {
    if (!mounted_) return;
    state_ = std::move(next);
    if (onChange_) onChange_();
  }

  // Called once when the provider disposes the notifier; release resources here.
  virtual void dispose() {}

 private:
  template <typename N>
  friend class detail::NotifierElement;

  void attach(std::function<void()> onChange) { onChange_ = std::move(onChange); }
  void unmount() {
    if (!mounted_) return;
    mounted_ = false;
    onChange_ = nullptr;
    dispose();
  }

  S state_;
  bool mounted_ = true;
  std::function<void()> onChange_;
};

// A state cell: a notifier whose state anyone holding it may set (StateProvider).
template <typename T>
class StateController final : public StateNotifier<T> {
 public:
  using StateNotifier<T>::StateNotifier;

  void set(T value) { this->setState(std::move(value)); }
  template <typename F>
  void update(F&& change) {
    this->setState(std::forward<F>(change)(this->state()));
  }
};

}  // namespace rx
