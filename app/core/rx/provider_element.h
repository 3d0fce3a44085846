#pragma once

// Internals of the provider container: provider identities, the per-container element that holds a
// provider's value, and the edges between elements. Feature code uses core/rx/rx.h instead.

#include "core/rx/subscription.h"

#include <QDebug>
#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace rx {

class ProviderContainer;
class Ref;
class Subscription;

// Whether a provider's value lives until the container ends (keepAlive) or is released as soon as
// nothing listens to it or watches it any more (autoDispose).
enum class Lifetime { keepAlive, autoDispose };

// Using a Ref after its provider was rebuilt or disposed, or awaiting a provider that was disposed.
class DisposedError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// A provider that (indirectly) watches itself while it is being built.
class CircularDependencyError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

namespace detail {

// The argument of a family member, compared by value.
class ArgKey {
 public:
  virtual ~ArgKey() = default;
  virtual bool equals(const ArgKey& other) const = 0;
  virtual size_t hash() const = 0;
  virtual QString describe() const = 0;
};

template <typename A>
class TypedArgKey final : public ArgKey {
 public:
  explicit TypedArgKey(A value) : value_(std::move(value)) {}
  bool equals(const ArgKey& other) const override {
    const auto* typed = dynamic_cast<const TypedArgKey*>(&other);
    return typed != nullptr && typed->value_ == value_;
  }
  size_t hash() const override { return size_t(qHash(value_)); }
  QString describe() const override {
    if constexpr (requires(QDebug debug, const A& value) { debug << value; }) {
      QString text;
      QDebug(&text).nospace().noquote() << value_;
      return text;
    } else {
      return QStringLiteral("...");
    }
  }
  const A& value() const { return value_; }

 private:
  A value_;
};

// Who a provider is: the provider itself, or its family together with the member's argument.
struct ProviderId {
  const void* origin = nullptr;
  std::shared_ptr<const ArgKey> arg;

  friend bool operator==(const ProviderId& a, const ProviderId& b) {
    if (a.origin != b.origin) return false;
    if (a.arg == b.arg) return true;
    return a.arg && b.arg && a.arg->equals(*b.arg);
  }
};

struct ProviderIdHash {
  size_t operator()(const ProviderId& id) const {
    return std::hash<const void*>()(id.origin) ^ (id.arg ? id.arg->hash() * 0x9E3779B97F4A7C15ull : 0);
  }
};

class ElementBase;

// What a provider declaration holds: its name, lifetime, identity and how to create its element.
class ProviderCore {
 public:
  ProviderCore(QString name, Lifetime lifetime) : name(std::move(name)), lifetime(lifetime) {}
  virtual ~ProviderCore() = default;

  virtual std::shared_ptr<ElementBase> createElement(ProviderContainer& container,
                                                     std::shared_ptr<const ProviderCore> self) const = 0;

  QString name;
  Lifetime lifetime;
  ProviderId id;
};

// A dependent element watching this one. `changed` (when set) decides whether a change of this element
// matters to the dependent, e.g. whether a selected part differs from what it saw before.
struct WatchEdge {
  std::weak_ptr<ElementBase> dependent;
  std::function<bool()> changed;
};

// A listener of an element (a Subscription). `onChange` compares, remembers and calls the callback.
struct ListenerState {
  std::function<void()> onChange;
  bool active = true;
};

// The value of one provider inside one container, with its place in the dependency graph.
class ElementBase : public std::enable_shared_from_this<ElementBase> {
 public:
  ElementBase(ProviderContainer& container, std::shared_ptr<const ProviderCore> core)
      : container_(&container), core_(std::move(core)) {}
  virtual ~ElementBase() = default;
  ElementBase(const ElementBase&) = delete;
  ElementBase& operator=(const ElementBase&) = delete;

  const ProviderCore& core() const { return *core_; }
  const std::shared_ptr<const ProviderCore>& coreHandle() const { return core_; }
  ProviderContainer& container() const { return *container_; }

  // Runs the builder with `ref` and stores what it produced; may throw (stored by the container).
  virtual void runBuilder(const std::shared_ptr<Ref>& ref) = 0;
  // Drops the value for good (the element is being disposed).
  virtual void releaseValue() = 0;

  bool hasObservers() const { return !listeners.empty() || !watchers.empty(); }
  void rethrowBuildError() const {
    if (buildError) std::rethrow_exception(buildError);
  }
  // What reading or awaiting the value of this element raises once it was disposed.
  DisposedError disposedError() const {
    return DisposedError(("provider " + core().name + " was disposed").toStdString());
  }

  bool built = false;
  bool dirty = false;
  bool building = false;
  bool rebuildAfterBuild = false;
  bool disposed = false;
  std::exception_ptr buildError;
  std::uint64_t sequence = 0;    // order of the last finished build among all elements of the container
  std::uint64_t generation = 0;  // number of builds started
  std::shared_ptr<Ref> ref;

  std::vector<std::function<void()>> disposeHooks;
  std::vector<std::shared_ptr<ElementBase>> dependencies;
  std::vector<std::shared_ptr<WatchEdge>> watchers;
  std::vector<std::shared_ptr<ListenerState>> listeners;
  std::vector<Subscription> ownSubscriptions;

 private:
  ProviderContainer* container_;
  std::shared_ptr<const ProviderCore> core_;
};

}  // namespace detail

// Replaces how a provider (or every member of a family) is built in one container: for start-up values
// and for fakes in tests. Made by a provider's or family's overrideWith / overrideWithValue.
class Override {
 public:
  using Replace = std::function<std::shared_ptr<const detail::ProviderCore>(
      const std::shared_ptr<const detail::ProviderCore>& original)>;

  Override(detail::ProviderId target, bool wholeFamily, Replace replace)
      : target_(std::move(target)), wholeFamily_(wholeFamily), replace_(std::move(replace)) {}

  bool matches(const detail::ProviderId& id) const {
    return wholeFamily_ ? id.origin == target_.origin && id.arg != nullptr : id == target_;
  }
  bool wholeFamily() const { return wholeFamily_; }
  std::shared_ptr<const detail::ProviderCore> apply(const std::shared_ptr<const detail::ProviderCore>& original) const {
    return replace_(original);
  }

 private:
  detail::ProviderId target_;
  bool wholeFamily_;
  Replace replace_;
};

}  // namespace rx
