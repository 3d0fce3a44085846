#pragma once

// The kinds of providers: Provider (a plain value), FutureProvider (an AsyncValue loaded by a
// coroutine), StateNotifierProvider (a StateNotifier and its state), StateProvider (a state cell), and
// Family (one provider per argument value). See docs/rx.md.

#include "core/rx/async_value.h"
#include "core/rx/provider_container.h"
#include "core/rx/state_notifier.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <variant>

namespace rx {

template <typename Source, typename R>
class Selector;

namespace detail {

// The builder of a provider, kept with its name and identity.
template <typename Kind>
class TypedCore final : public ProviderCore {
 public:
  using Builder = std::function<typename Kind::Built(Ref&)>;
  TypedCore(QString name, Lifetime lifetime, Builder build)
      : ProviderCore(std::move(name), lifetime), build(std::move(build)) {}

  std::shared_ptr<ElementBase> createElement(ProviderContainer& container,
                                             std::shared_ptr<const ProviderCore> self) const override {
    return std::make_shared<typename Kind::Element>(container, std::move(self));
  }

  Builder build;
};

template <typename Kind>
const TypedCore<Kind>& typedCore(const ElementBase& element) {
  return static_cast<const TypedCore<Kind>&>(element.core());
}

// ---- plain values ----

template <typename T>
struct ValueKind;

template <typename T>
class ValueElement final : public ElementBase {
 public:
  using ElementBase::ElementBase;
  void runBuilder(const std::shared_ptr<Ref>& ref) override {
    value_.reset();
    value_.emplace(typedCore<ValueKind<T>>(*this).build(*ref));
  }
  void releaseValue() override { value_.reset(); }
  const T& value() const {
    rethrowBuildError();
    if (!value_.has_value()) throw disposedError();
    return *value_;
  }

 private:
  std::optional<T> value_;
};

template <typename T>
struct ValueKind {
  using Built = T;
  using Element = ValueElement<T>;
  using Result = T;
  static Result extract(ElementBase& element) { return static_cast<Element&>(element).value(); }
};

// ---- futures ----

// What a FutureProvider<void> holds as its data.
template <typename T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// The outcome of one load of a future provider and the coroutines waiting for it.
template <typename S>
struct FutureCompletion {
  bool done = false;
  std::optional<S> value;
  std::exception_ptr error;
  std::vector<std::coroutine_handle<>> waiters;

  void resumeWaiters() {
    for (const auto handle : std::exchange(waiters, {})) handle.resume();
  }
};

template <typename S>
struct CompletionAwaiter {
  std::shared_ptr<FutureCompletion<S>> completion;
  bool await_ready() const noexcept { return completion->done; }
  void await_suspend(std::coroutine_handle<> handle) { completion->waiters.push_back(handle); }
  S await_resume() const {
    if (completion->error) std::rethrow_exception(completion->error);
    return *completion->value;
  }
};

template <typename T>
struct FutureKind;

struct ContainerAccess {
  static void futureCompleted(const std::shared_ptr<ElementBase>& element, std::function<void()> resumeWaiters);
  static void notifierChanged(const std::shared_ptr<ElementBase>& element);
  // A load dropped with its provider: its waiters are resumed (with the failure) after the release.
  static void futureReleased(ElementBase& element, std::function<void()> resumeWaiters);
};

template <typename T>
class FutureElement final : public ElementBase {
 public:
  using S = Stored<T>;
  using ElementBase::ElementBase;

  void runBuilder(const std::shared_ptr<Ref>& ref) override {
    state_ = state_.hasValue() ? state_.reloading() : AsyncValue<S>::loading();
    // Callers still waiting for a superseded load get the result of this one.
    if (!pending_ || pending_->done) pending_ = std::make_shared<FutureCompletion<S>>();
    drive(weak_from_this(), generation, ref, coreHandle());
  }

  void releaseValue() override {
    if (pending_ && !pending_->done) {
      pending_->done = true;
      pending_->error = std::make_exception_ptr(disposedError());
      // Resumed once the container has released what it is releasing, not on a later turn of the event
      // loop: a container disposed after the loop has ended (the application quitting) would leave them
      // suspended for ever.
      auto completion = pending_;
      ContainerAccess::futureReleased(*this, [completion] { completion->resumeWaiters(); });
    }
    pending_.reset();
  }

  const AsyncValue<S>& state() const { return state_; }
  const std::shared_ptr<FutureCompletion<S>>& pending() const { return pending_; }

 private:
  static QCoro::Task<void> drive(std::weak_ptr<ElementBase> weak, std::uint64_t generation, std::shared_ptr<Ref> ref,
                                 std::shared_ptr<const ProviderCore> core) {
    std::optional<S> value;
    std::exception_ptr error;
    try {
      QCoro::Task<T> task = static_cast<const TypedCore<FutureKind<T>>&>(*core).build(*ref);
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        value.emplace();
      } else {
        value.emplace(co_await std::move(task));
      }
    } catch (...) {
      error = std::current_exception();
    }
    const auto element = weak.lock();
    if (!element || element->disposed || element->generation != generation) co_return;  // superseded
    static_cast<FutureElement&>(*element).complete(std::move(value), error);
  }

  void complete(std::optional<S> value, std::exception_ptr error) {
    state_ = error ? AsyncValue<S>::errorAfter(error, state_) : AsyncValue<S>::data(*value);
    auto completion = pending_;
    completion->done = true;
    completion->value = std::move(value);
    completion->error = error;
    ContainerAccess::futureCompleted(shared_from_this(), [completion] { completion->resumeWaiters(); });
  }

  AsyncValue<S> state_;
  std::shared_ptr<FutureCompletion<S>> pending_;
};

template <typename T>
struct FutureKind {
  using Built = QCoro::Task<T>;
  using Element = FutureElement<T>;
  using Result = AsyncValue<Stored<T>>;
  static Result extract(ElementBase& element) { return static_cast<Element&>(element).state(); }
};

// The build generation of a future provider: changes when it is rebuilt, not when its load finishes.
template <typename T>
class FutureGeneration {
 public:
  using Result = std::uint64_t;
  static constexpr bool kDistinct = true;
  explicit FutureGeneration(std::shared_ptr<const ProviderCore> core) : core_(std::move(core)) {}
  const std::shared_ptr<const ProviderCore>& core() const { return core_; }
  Result extract(ElementBase& element) const { return element.generation; }

 private:
  std::shared_ptr<const ProviderCore> core_;
};

// ---- state notifiers ----

template <typename Kind>
class NotifierElement final : public ElementBase {
 public:
  using N = typename Kind::Notifier;
  using Base = StateNotifier<typename N::StateType>;
  using ElementBase::ElementBase;

  void runBuilder(const std::shared_ptr<Ref>& ref) override {
    releaseValue();
    std::shared_ptr<N> created = Kind::create(typedCore<Kind>(*this), *ref);
    if (!created) throw std::logic_error(("provider " + core().name + " built no notifier").toStdString());
    std::weak_ptr<ElementBase> weak = weak_from_this();
    static_cast<Base&>(*created).attach([weak] {
      if (const auto element = weak.lock(); element && !element->disposed) ContainerAccess::notifierChanged(element);
    });
    notifier_ = std::move(created);
  }

  void releaseValue() override {
    if (notifier_) static_cast<Base&>(*notifier_).unmount();
    notifier_.reset();
  }

  const std::shared_ptr<N>& notifier() const {
    rethrowBuildError();
    if (!notifier_) throw disposedError();
    return notifier_;
  }

 private:
  std::shared_ptr<N> notifier_;
};

template <typename N>
struct NotifierKind {
  using Notifier = N;
  using Built = std::shared_ptr<N>;
  using Element = NotifierElement<NotifierKind>;
  using Result = typename N::StateType;
  static std::shared_ptr<N> create(const TypedCore<NotifierKind>& core, Ref& ref) { return core.build(ref); }
  static Result extract(ElementBase& element) { return static_cast<Element&>(element).notifier()->state(); }
};

template <typename T>
struct StateKind {
  using Notifier = StateController<T>;
  using Built = T;
  using Element = NotifierElement<StateKind>;
  using Result = T;
  static std::shared_ptr<Notifier> create(const TypedCore<StateKind>& core, Ref& ref) {
    return std::make_shared<Notifier>(core.build(ref));
  }
  static Result extract(ElementBase& element) { return static_cast<Element&>(element).notifier()->state(); }
};

// `provider.notifier`: the notifier object itself; changes only when the provider is rebuilt.
template <typename Kind>
class NotifierHandle {
 public:
  using Result = std::shared_ptr<typename Kind::Notifier>;
  static constexpr bool kDistinct = true;
  explicit NotifierHandle(std::shared_ptr<const ProviderCore> core) : core_(std::move(core)) {}
  const std::shared_ptr<const ProviderCore>& core() const { return core_; }
  Result extract(ElementBase& element) const { return static_cast<typename Kind::Element&>(element).notifier(); }

 private:
  std::shared_ptr<const ProviderCore> core_;
};

// ---- what every provider kind has ----

template <typename KindT, typename Self>
class BasicProvider {
 public:
  using Kind = KindT;
  using Result = typename Kind::Result;
  using Builder = std::function<typename Kind::Built(Ref&)>;
  static constexpr bool kDistinct = false;

  BasicProvider(QString name, Builder build, Lifetime lifetime = Lifetime::keepAlive)
      : core_(makeCore(std::move(name), lifetime, std::move(build))) {}

  const std::shared_ptr<const ProviderCore>& core() const { return core_; }
  const QString& name() const { return core_->name; }
  Result extract(ElementBase& element) const { return Kind::extract(element); }

  // One provider of this kind per argument value (see Family).
  template <typename A>
  static Family<Self, A> family(QString name, std::function<typename Kind::Built(Ref&, A)> build,
                                Lifetime lifetime = Lifetime::autoDispose) {
    return Family<Self, A>(std::move(name), std::move(build), lifetime);
  }

  // A part of the value; watchers and listeners of it are told only when that part changes (==).
  template <typename F>
  auto select(F selector) const {
    using R = std::decay_t<std::invoke_result_t<F&, const Result&>>;
    return Selector<Self, R>(static_cast<const Self&>(*this), std::function<R(const Result&)>(std::move(selector)));
  }

  // Builds this provider with `build` instead, in the container given this override.
  Override overrideWith(Builder build) const {
    return Override(core_->id, false, [build = std::move(build)](const std::shared_ptr<const ProviderCore>& original) {
      auto replaced = std::make_shared<TypedCore<Kind>>(original->name, original->lifetime, build);
      replaced->id = original->id;
      return std::shared_ptr<const ProviderCore>(std::move(replaced));
    });
  }

 protected:
  explicit BasicProvider(std::shared_ptr<const ProviderCore> core) : core_(std::move(core)) {}

 private:
  static std::shared_ptr<const ProviderCore> makeCore(QString name, Lifetime lifetime, Builder build) {
    auto core = std::make_shared<TypedCore<Kind>>(std::move(name), lifetime, std::move(build));
    core->id.origin = core.get();
    return core;
  }

  std::shared_ptr<const ProviderCore> core_;
};

}  // namespace detail

// ---- the provider kinds ----

// A value built once (per container) by `build`, e.g. a service: rx::Provider<std::shared_ptr<Service>>.
template <typename T>
class Provider : public detail::BasicProvider<detail::ValueKind<T>, Provider<T>> {
  using Base = detail::BasicProvider<detail::ValueKind<T>, Provider<T>>;

 public:
  using Base::Base;

  Override overrideWithValue(T value) const {
    return this->overrideWith([value = std::move(value)](Ref&) { return value; });
  }

 private:
  template <typename, typename>
  friend class Family;
  explicit Provider(std::shared_ptr<const detail::ProviderCore> core) : Base(std::move(core)) {}
};

// A value loaded by a coroutine; reading gives AsyncValue<T> (loading, data or error), and
// ProviderContainer::future / Ref::watchFuture await the result. T may be void (AsyncValue<std::monostate>).
template <typename T>
class FutureProvider : public detail::BasicProvider<detail::FutureKind<T>, FutureProvider<T>> {
  using Base = detail::BasicProvider<detail::FutureKind<T>, FutureProvider<T>>;

 public:
  using Base::Base;

  Override overrideWithValue(detail::Stored<T> value) const {
    return this->overrideWith([value = std::move(value)](Ref&) -> QCoro::Task<T> {
      if constexpr (std::is_void_v<T>) {
        co_return;
      } else {
        co_return value;
      }
    });
  }

 private:
  template <typename, typename>
  friend class Family;
  explicit FutureProvider(std::shared_ptr<const detail::ProviderCore> core) : Base(std::move(core)) {}
};

// A StateNotifier built by `build`; reading gives its state, `notifier` gives the notifier itself.
template <typename N>
class StateNotifierProvider : public detail::BasicProvider<detail::NotifierKind<N>, StateNotifierProvider<N>> {
  using Base = detail::BasicProvider<detail::NotifierKind<N>, StateNotifierProvider<N>>;

 public:
  StateNotifierProvider(QString name, typename Base::Builder build, Lifetime lifetime = Lifetime::keepAlive)
      : Base(std::move(name), std::move(build), lifetime), notifier(this->core()) {}

  detail::NotifierHandle<detail::NotifierKind<N>> notifier;

 private:
  template <typename, typename>
  friend class Family;
  explicit StateNotifierProvider(std::shared_ptr<const detail::ProviderCore> core)
      : Base(std::move(core)), notifier(this->core()) {}
};

// A state cell with the initial value from `build`; `notifier` gives its StateController (set, update).
template <typename T>
class StateProvider : public detail::BasicProvider<detail::StateKind<T>, StateProvider<T>> {
  using Base = detail::BasicProvider<detail::StateKind<T>, StateProvider<T>>;

 public:
  StateProvider(QString name, typename Base::Builder build, Lifetime lifetime = Lifetime::keepAlive)
      : Base(std::move(name), std::move(build), lifetime), notifier(this->core()) {}

  Override overrideWithValue(T value) const {
    return this->overrideWith([value = std::move(value)](Ref&) { return value; });
  }

  detail::NotifierHandle<detail::StateKind<T>> notifier;

 private:
  template <typename, typename>
  friend class Family;
  explicit StateProvider(std::shared_ptr<const detail::ProviderCore> core) : Base(std::move(core)), notifier(this->core()) {}
};

// A part of a source's value (see BasicProvider::select).
template <typename Source, typename R>
class Selector {
 public:
  static_assert(std::equality_comparable<R>, "a selected value must be comparable with ==");
  using Result = R;
  static constexpr bool kDistinct = true;

  Selector(Source source, std::function<R(const typename Source::Result&)> select)
      : source_(std::move(source)), select_(std::move(select)) {}

  const std::shared_ptr<const detail::ProviderCore>& core() const { return source_.core(); }
  R extract(detail::ElementBase& element) const { return select_(source_.extract(element)); }

  template <typename F>
  auto select(F selector) const {
    using R2 = std::decay_t<std::invoke_result_t<F&, const R&>>;
    return Selector<Selector, R2>(*this, std::function<R2(const R&)>(std::move(selector)));
  }

 private:
  Source source_;
  std::function<R(const typename Source::Result&)> select_;
};

// One provider per argument value: `family(arg)` is the member for `arg` (equal arguments, equal
// member). Members are auto-disposed unless the family is declared with Lifetime::keepAlive.
// The argument type needs == and qHash.
template <typename P, typename A>
class Family {
 public:
  using Kind = typename P::Kind;
  using Builder = std::function<typename Kind::Built(Ref&, A)>;

  Family(QString name, Builder build, Lifetime lifetime = Lifetime::autoDispose)
      : state_(std::make_shared<const State>(State{std::move(name), std::move(build), lifetime})) {}

  P operator()(A arg) const {
    auto key = std::make_shared<const detail::TypedArgKey<A>>(arg);
    auto core = std::make_shared<detail::TypedCore<Kind>>(
        state_->name + QLatin1Char('(') + key->describe() + QLatin1Char(')'), state_->lifetime,
        [build = state_->build, arg = std::move(arg)](Ref& ref) { return build(ref, arg); });
    core->id = detail::ProviderId{state_.get(), std::move(key)};
    return P(std::shared_ptr<const detail::ProviderCore>(std::move(core)));
  }

  // Builds every member with `build` instead, in the container given this override.
  Override overrideWith(Builder build) const {
    return Override(detail::ProviderId{state_.get(), nullptr}, true,
                    [build = std::move(build)](const std::shared_ptr<const detail::ProviderCore>& original) {
                      const A arg = static_cast<const detail::TypedArgKey<A>&>(*original->id.arg).value();
                      auto replaced = std::make_shared<detail::TypedCore<Kind>>(
                          original->name, original->lifetime, [build, arg](Ref& ref) { return build(ref, arg); });
                      replaced->id = original->id;
                      return std::shared_ptr<const detail::ProviderCore>(std::move(replaced));
                    });
  }

  const void* origin() const { return state_.get(); }
  const QString& name() const { return state_->name; }

 private:
  struct State {
    QString name;
    Builder build;
    Lifetime lifetime;
  };
  std::shared_ptr<const State> state_;
};

// ---- container templates that need the kinds ----

template <typename T>
QCoro::Task<T> ProviderContainer::future(FutureProvider<T> provider) {
  using S = detail::Stored<T>;
  // Listening keeps an auto-dispose provider alive while it is awaited.
  Subscription hold = listen(provider, [](const auto&) {});
  std::shared_ptr<detail::FutureCompletion<S>> completion;
  {
    Batch batch(*this);
    const auto element = std::static_pointer_cast<detail::FutureElement<T>>(elementFor(provider.core()));
    completion = element->pending();
  }
  // A named awaiter: GCC 12 mishandles a temporary awaiter that lives across the suspension
  // (docs/toolchain-notes.md).
  detail::CompletionAwaiter<S> awaiter{std::move(completion)};
  if constexpr (std::is_void_v<T>) {
    co_await awaiter;
  } else {
    co_return co_await awaiter;
  }
}

template <typename T>
QCoro::Task<T> Ref::watchFuture(const FutureProvider<T>& provider) {
  watch(detail::FutureGeneration<T>(provider.core()));
  return container_->future(provider);
}

}  // namespace rx
