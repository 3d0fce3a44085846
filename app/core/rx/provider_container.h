#pragma once

#include "core/rx/provider_element.h"

#include <QCoroTask>

#include <concepts>
#include <functional>
#include <map>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace rx {

// Anything that can be read, watched and listened to: a provider, a family member, a selection of one
// (provider.select(...)) or the notifier of a state notifier provider (provider.notifier).
// `kDistinct` sources notify only when the extracted value differs (==) from the last one seen.
template <typename L>
concept Listenable = requires(const L& source, detail::ElementBase& element) {
  typename L::Result;
  { source.core() } -> std::convertible_to<const std::shared_ptr<const detail::ProviderCore>&>;
  { source.extract(element) } -> std::convertible_to<typename L::Result>;
  { L::kDistinct } -> std::convertible_to<bool>;
};

// A provider or a family member (something with an identity of its own).
template <typename P>
concept ProviderLike = requires(const P& provider) {
  { provider.core() } -> std::convertible_to<const std::shared_ptr<const detail::ProviderCore>&>;
};

struct ListenOptions {
  // Call the callback at once with the current value (previous: none).
  bool fireImmediately = false;
  // Called instead of the callback when the value cannot be produced (its builder threw). Without it
  // the failure is logged.
  std::function<void(std::exception_ptr)> onError;
};

template <typename T>
class FutureProvider;
template <typename P, typename A>
class Family;

namespace detail {
struct ContainerAccess;

template <Listenable L>
std::optional<typename L::Result> tryExtract(const L& source, ElementBase& element) {
  try {
    return source.extract(element);
  } catch (...) {
    return std::nullopt;
  }
}

// The filter of a watch edge: none (every change matters) or a comparison with the last value seen.
template <Listenable L>
std::function<bool()> changeFilter(const L& source, const std::shared_ptr<ElementBase>& element) {
  if constexpr (!L::kDistinct) {
    return {};
  } else {
    using R = typename L::Result;
    auto last = std::make_shared<std::optional<R>>(tryExtract(source, *element));
    std::weak_ptr<ElementBase> weak = element;
    return [source, weak, last]() -> bool {
      const auto current = weak.lock();
      if (!current) return true;
      std::optional<R> next = tryExtract(source, *current);
      if (next.has_value() && last->has_value() && **last == *next) return false;
      *last = std::move(next);
      return true;
    };
  }
}

template <typename F, typename R>
void invokeListener(F& callback, const std::optional<R>& previous, const R& next) {
  if constexpr (std::is_invocable_v<F&, const std::optional<R>&, const R&>) {
    callback(previous, next);
  } else {
    static_assert(std::is_invocable_v<F&, const R&>,
                  "a listener takes (const std::optional<R>& previous, const R& next) or (const R& next)");
    callback(next);
  }
}

void reportListenerError(const QString& providerName, const std::exception_ptr& error);

}  // namespace detail

// What a provider's builder gets: access to other providers (watch records a dependency, so a change of
// the watched value rebuilds this provider), disposal hooks and self-invalidation. A Ref belongs to one
// build; after its provider is rebuilt or disposed every call throws DisposedError.
class Ref {
 public:
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  template <Listenable L>
  typename L::Result watch(const L& source);
  template <Listenable L>
  typename L::Result read(const L& source);
  // Listens for as long as this build lasts.
  template <Listenable L, typename F>
  void listen(const L& source, F onChange, ListenOptions options = {});
  // Awaits another future provider and rebuilds this provider when that one is rebuilt.
  template <typename T>
  QCoro::Task<T> watchFuture(const FutureProvider<T>& provider);

  // Runs when this build is replaced (rebuild) or the provider is disposed.
  void onDispose(std::function<void()> hook);
  void invalidateSelf();
  // False once this build was replaced or the provider disposed (e.g. after an await).
  bool mounted() const;
  ProviderContainer& container() const { return *container_; }

 private:
  friend class ProviderContainer;
  Ref(ProviderContainer& container, std::weak_ptr<detail::ElementBase> element, std::uint64_t generation)
      : container_(&container), element_(std::move(element)), generation_(generation) {}
  std::shared_ptr<detail::ElementBase> requireElement() const;

  ProviderContainer* container_;
  std::weak_ptr<detail::ElementBase> element_;
  std::uint64_t generation_;
};

// Holds the values of providers: each is built on its first read, kept, rebuilt when invalidated or when
// something it watches changes, and disposed with the container (in the reverse order of building) or,
// for auto-dispose providers, on the next turn of the event loop after its last listener has gone.
// Use it on one thread (the UI thread).
class ProviderContainer {
 public:
  explicit ProviderContainer(std::vector<Override> overrides = {});
  ~ProviderContainer();
  ProviderContainer(const ProviderContainer&) = delete;
  ProviderContainer& operator=(const ProviderContainer&) = delete;

  // The container the application runs on, for view models that QML creates. Set by the entry.
  static ProviderContainer* root();
  static void setRoot(ProviderContainer* container);

  template <Listenable L>
  typename L::Result read(const L& source);

  // Calls `onChange(previous, next)` (or `onChange(next)`) whenever the source changes.
  template <Listenable L, typename F>
  Subscription listen(const L& source, F onChange, ListenOptions options = {});

  // The result of a future provider: at once when it has one, else when its current load finishes.
  // However many callers await it, its builder runs once per load.
  template <typename T>
  QCoro::Task<T> future(FutureProvider<T> provider);

  // Marks a provider (or one family member) for rebuilding; everything that watches it follows.
  template <ProviderLike P>
  void invalidate(const P& provider) {
    invalidateId(provider.core()->id);
  }
  // Marks every existing member of a family for rebuilding.
  template <typename P, typename A>
  void invalidate(const Family<P, A>& family) {
    invalidateFamily(family.origin());
  }
  template <Listenable L>
  typename L::Result refresh(const L& source) {
    invalidate(source);
    return read(source);
  }

  // Whether the container currently holds a value (built or not) for the provider or family member.
  template <ProviderLike P>
  bool exists(const P& provider) const {
    return elements_.find(provider.core()->id) != elements_.end();
  }

  // Disposes every value now (the destructor does it too).
  void dispose();

  // Expires when the container is disposed: what may outlive it (a write still under way) holds this to
  // learn whether the container is still there.
  std::weak_ptr<const bool> lifetime() const { return alive_; }

 private:
  friend class Ref;
  friend class Subscription;
  friend struct detail::ContainerAccess;

  class Batch {
   public:
    explicit Batch(ProviderContainer& container) : container_(container) { ++container_.batchDepth_; }
    ~Batch() { container_.endBatch(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    ProviderContainer& container_;
  };

  template <Listenable L, typename F>
  std::shared_ptr<detail::ListenerState> makeListener(const L& source, const std::shared_ptr<detail::ElementBase>& element,
                                                      F onChange, ListenOptions options);

  std::shared_ptr<detail::ElementBase> elementFor(const std::shared_ptr<const detail::ProviderCore>& core);
  void build(const std::shared_ptr<detail::ElementBase>& element);
  void notifyChanged(const std::shared_ptr<detail::ElementBase>& element);
  void markForRebuild(const std::shared_ptr<detail::ElementBase>& element);
  void addWatch(detail::ElementBase& dependent, const std::shared_ptr<detail::ElementBase>& dependency,
                std::function<bool()> changed);
  void removeListener(const std::shared_ptr<detail::ElementBase>& element,
                      const std::shared_ptr<detail::ListenerState>& state);
  void invalidateId(const detail::ProviderId& id);
  void invalidateFamily(const void* origin);
  void scheduleAutoDispose(const std::shared_ptr<detail::ElementBase>& element);
  void sweep();
  void disposeElement(const std::shared_ptr<detail::ElementBase>& element);
  void runDisposeHooks(detail::ElementBase& element);
  void endBatch();
  void flushPending();

  std::vector<Override> overrides_;
  std::unordered_map<detail::ProviderId, std::shared_ptr<detail::ElementBase>, detail::ProviderIdHash> elements_;
  std::multimap<std::uint64_t, std::weak_ptr<detail::ElementBase>> pending_;
  std::vector<std::weak_ptr<detail::ElementBase>> disposeCandidates_;
  std::vector<std::function<void()>> afterFlush_;
  std::uint64_t sequence_ = 0;
  int batchDepth_ = 0;
  bool sweepScheduled_ = false;
  bool disposed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// ---- templates -----------------------------------------------------------------------------------

template <Listenable L>
typename L::Result ProviderContainer::read(const L& source) {
  Batch batch(*this);
  const auto element = elementFor(source.core());
  // An auto-dispose value that nobody listens to is released on the next turn of the event loop.
  scheduleAutoDispose(element);
  return source.extract(*element);
}

template <Listenable L, typename F>
std::shared_ptr<detail::ListenerState> ProviderContainer::makeListener(
    const L& source, const std::shared_ptr<detail::ElementBase>& element, F onChange, ListenOptions options) {
  using R = typename L::Result;
  auto state = std::make_shared<detail::ListenerState>();
  auto last = std::make_shared<std::optional<R>>();
  std::weak_ptr<detail::ElementBase> weak = element;
  auto deliver = [source, weak, last, onChange = std::move(onChange), onError = std::move(options.onError)]() mutable {
    const auto current = weak.lock();
    if (!current) return;
    std::optional<R> next;
    try {
      next.emplace(source.extract(*current));
    } catch (...) {
      last->reset();
      if (onError) {
        onError(std::current_exception());
      } else {
        detail::reportListenerError(current->core().name, std::current_exception());
      }
      return;
    }
    if constexpr (L::kDistinct) {
      if (last->has_value() && **last == *next) return;
    }
    const std::optional<R> previous = std::exchange(*last, next);
    try {
      detail::invokeListener(onChange, previous, *next);
    } catch (...) {
      detail::reportListenerError(current->core().name, std::current_exception());
    }
  };
  if (options.fireImmediately) {
    deliver();
  } else {
    *last = detail::tryExtract(source, *element);
  }
  state->onChange = std::move(deliver);
  return state;
}

template <Listenable L, typename F>
Subscription ProviderContainer::listen(const L& source, F onChange, ListenOptions options) {
  Batch batch(*this);
  const auto element = elementFor(source.core());
  auto state = makeListener(source, element, std::move(onChange), std::move(options));
  element->listeners.push_back(state);
  return Subscription(this, alive_, element, std::move(state));
}

template <Listenable L>
typename L::Result Ref::watch(const L& source) {
  const auto self = requireElement();
  ProviderContainer::Batch batch(*container_);
  const auto dependency = container_->elementFor(source.core());
  container_->addWatch(*self, dependency, detail::changeFilter(source, dependency));
  return source.extract(*dependency);
}

template <Listenable L>
typename L::Result Ref::read(const L& source) {
  requireElement();
  return container_->read(source);
}

template <Listenable L, typename F>
void Ref::listen(const L& source, F onChange, ListenOptions options) {
  const auto self = requireElement();
  self->ownSubscriptions.push_back(container_->listen(source, std::move(onChange), std::move(options)));
}

}  // namespace rx
