#pragma once

#include <memory>

namespace rx {

class ProviderContainer;

namespace detail {
class ElementBase;
struct ListenerState;
}  // namespace detail

// A listener registered with ProviderContainer::listen (or Ref::listen). It stops listening when closed
// or destroyed; closing the last listener of an auto-dispose provider releases that provider. Closing
// after the container has gone is harmless.
class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  Subscription(Subscription&& other) noexcept;
  Subscription& operator=(Subscription&& other) noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription();

  void close();
  bool active() const;

 private:
  friend class ProviderContainer;
  Subscription(ProviderContainer* container, std::weak_ptr<bool> containerAlive,
               std::weak_ptr<detail::ElementBase> element, std::shared_ptr<detail::ListenerState> state);

  ProviderContainer* container_ = nullptr;
  std::weak_ptr<bool> containerAlive_;
  std::weak_ptr<detail::ElementBase> element_;
  std::shared_ptr<detail::ListenerState> state_;
};

}  // namespace rx
