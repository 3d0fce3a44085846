/*
 * Keeps the graph of built provider values. elementFor() creates an element on first use and
 * build() runs its builder; a change marks the dependents dirty, and the observed ones are rebuilt
 * when the outermost Batch ends, after which the afterFlush_ actions run. A dependent holds its
 * dependencies strongly, while the edges back to it are weak. Elements with the autoDispose
 * lifetime that nobody observes go in a deferred sweep, and dispose() tears down everything,
 * newest build first.
 */
#include "core/rx/provider_container.h"

#include "core/log_categories.h"
#include "core/rx/async_value.h"
#include "core/rx/provider_kinds.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace rx {

namespace {

// Not owned: the destructor clears it only if it still points to the container being destroyed.
ProviderContainer* rootContainer = nullptr;

void logFailure(const char* what, const QString& providerName, const std::exception_ptr& error) {
  qCWarning(lcRx).noquote() << "[rx]" << what << providerName << "failed:" << errorText(error);
}

// Removes the element's edges from what it watched; returns those dependencies.
std::vector<std::shared_ptr<detail::ElementBase>> detachFromDependencies(detail::ElementBase& element) {
  std::vector<std::shared_ptr<detail::ElementBase>> dependencies = std::exchange(element.dependencies, {});
  for (const auto& dependency : dependencies) {
    // Removes all edges of this element at once, however often it watched the dependency, and
    // drops edges whose dependent is gone.
    std::erase_if(dependency->watchers, [&element](const std::shared_ptr<detail::WatchEdge>& edge) {
      const auto dependent = edge->dependent.lock();
      return !dependent || dependent.get() == &element;
    });
  }
  return dependencies;
}

// Closes the element's own subscriptions, releases its value (logging a failure) and drops its ref.
void releaseBuild(detail::ElementBase& element) {
  for (auto& subscription : std::exchange(element.ownSubscriptions, {})) subscription.close();
  try {
    element.releaseValue();
  } catch (...) {
    logFailure("releasing", element.core().name, std::current_exception());
  }
  element.ref.reset();
}

}  // namespace

// An exception_ptr can only be examined by rethrowing it, hence the local throw and catch. A null
// pointer gives an empty text.
QString errorText(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& exception) {
    return QString::fromUtf8(exception.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

namespace detail {

void reportListenerError(const QString& providerName, const std::exception_ptr& error) {
  logFailure("a listener of", providerName, error);
}

void ContainerAccess::futureCompleted(const std::shared_ptr<ElementBase>& element, std::function<void()> resumeWaiters) {
  ProviderContainer& container = element->container();
  ProviderContainer::Batch batch(container);
  // A load that finished inside its own build is reported by the build itself.
  if (!element->building) container.notifyChanged(element);
  // Queued while the batch is open, so waiters resume only after the observed dependents have been
  // rebuilt.
  container.afterFlush_.push_back(std::move(resumeWaiters));
}

void ContainerAccess::futureReleased(ElementBase& element, std::function<void()> resumeWaiters) {
  // Run when the outermost operation ends (a value released on its own) or at the end of dispose().
  element.container().afterFlush_.push_back(std::move(resumeWaiters));
}

void ContainerAccess::notifierChanged(const std::shared_ptr<ElementBase>& element) {
  ProviderContainer& container = element->container();
  ProviderContainer::Batch batch(container);
  // A change made during the element's own build is not announced here, since build() notifies
  // after a rebuild.
  if (!element->building) container.notifyChanged(element);
}

}  // namespace detail

// ---- Subscription -------------------------------------------------------------------------------

Subscription::Subscription(ProviderContainer* container, std::weak_ptr<bool> containerAlive,
                           std::weak_ptr<detail::ElementBase> element, std::shared_ptr<detail::ListenerState> state)
    : container_(container),
      containerAlive_(std::move(containerAlive)),
      element_(std::move(element)),
      state_(std::move(state)) {}

// Moving state_ out leaves the source empty, so its later close() returns at once.
Subscription::Subscription(Subscription&& other) noexcept
    : container_(std::exchange(other.container_, nullptr)),
      containerAlive_(std::move(other.containerAlive_)),
      element_(std::move(other.element_)),
      state_(std::move(other.state_)) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    close();
    container_ = std::exchange(other.container_, nullptr);
    containerAlive_ = std::move(other.containerAlive_);
    element_ = std::move(other.element_);
    state_ = std::move(other.state_);
  }
  return *this;
}

Subscription::~Subscription() { close(); }

bool Subscription::active() const { return state_ && state_->active && !containerAlive_.expired(); }

// Can be called repeatedly. The state is made inactive before removal because notifyChanged() may
// be walking a copy of the listener list that still contains it. The raw container pointer is used
// only after the alive token locks.
void Subscription::close() {
  if (!state_) return;
  state_->active = false;
  const auto alive = containerAlive_.lock();
  const auto element = element_.lock();
  if (alive && element && !element->disposed) container_->removeListener(element, state_);
  state_.reset();
  element_.reset();
  container_ = nullptr;
}

// ---- Ref ----------------------------------------------------------------------------------------

std::shared_ptr<detail::ElementBase> Ref::requireElement() const {
  // Each build raises the generation, so a ref captured by an earlier build's callback fails here.
  // Dispose hooks get the same refusal: they run after the generation was raised or the element
  // marked disposed.
  auto element = element_.lock();
  if (!element || element->disposed || element->generation != generation_) {
    throw DisposedError("a provider's ref was used after the provider was rebuilt or disposed");
  }
  return element;
}

void Ref::onDispose(std::function<void()> hook) { requireElement()->disposeHooks.push_back(std::move(hook)); }

// Called from inside the builder, this does not recurse: markForRebuild() only notes the request,
// and build() acts on it once the builder has returned.
void Ref::invalidateSelf() {
  const auto element = requireElement();
  ProviderContainer::Batch batch(*container_);
  container_->markForRebuild(element);
}

bool Ref::mounted() const {
  const auto element = element_.lock();
  return element && !element->disposed && element->generation == generation_;
}

// ---- ProviderContainer --------------------------------------------------------------------------

ProviderContainer::ProviderContainer(std::vector<Override> overrides) : overrides_(std::move(overrides)) {
  // A member's own override wins over one for its whole family.
  std::stable_partition(overrides_.begin(), overrides_.end(), [](const Override& o) { return !o.wholeFamily(); });
}

ProviderContainer::~ProviderContainer() {
  dispose();
  if (rootContainer == this) rootContainer = nullptr;
}

ProviderContainer* ProviderContainer::root() { return rootContainer; }

void ProviderContainer::setRoot(ProviderContainer* container) { rootContainer = container; }

std::shared_ptr<detail::ElementBase> ProviderContainer::elementFor(
    const std::shared_ptr<const detail::ProviderCore>& core) {
  if (disposed_) throw DisposedError("the provider container was disposed");
  std::shared_ptr<detail::ElementBase> element;
  if (const auto it = elements_.find(core->id); it != elements_.end()) {
    element = it->second;
  } else {
    std::shared_ptr<const detail::ProviderCore> effective = core;
    for (const Override& override : overrides_) {
      if (override.matches(core->id)) {
        effective = override.apply(core);
        // The first match wins, which is why the constructor moves overrides for single members to
        // the front.
        break;
      }
    }
    element = effective->createElement(*this, effective);
    // Stored before it is built, so a provider that reaches itself through its dependencies finds
    // this element, still marked as building, and build() throws instead of recursing endlessly.
    elements_.emplace(core->id, element);
  }
  if (!element->built || element->dirty) build(element);
  return element;
}

void ProviderContainer::build(const std::shared_ptr<detail::ElementBase>& element) {
  detail::ElementBase& e = *element;
  if (e.building) {
    throw CircularDependencyError(("provider " + e.core().name + " depends on itself").toStdString());
  }
  Batch batch(*this);
  const bool rebuild = e.built;
  e.building = true;
  ++e.generation;

  // Retire the previous build: its hooks, the edges to what it watched, its own listeners.
  runDisposeHooks(e);
  const std::vector<std::shared_ptr<detail::ElementBase>> previousDependencies = detachFromDependencies(e);
  // Closed only after the new build, so a provider that both builds listen to does not lose its
  // last listener in between.
  std::vector<Subscription> previousSubscriptions = std::exchange(e.ownSubscriptions, {});

  e.ref = std::shared_ptr<Ref>(new Ref(*this, element, e.generation));
  e.buildError = nullptr;
  try {
    e.runBuilder(e.ref);
  } catch (...) {
    // A failed build still counts as built: the error is kept, and the builder does not run again
    // until something marks the element dirty.
    e.buildError = std::current_exception();
  }
  e.building = false;
  e.built = true;
  // Cleared only after the builder ran, so during a rebuild a circular read still finds the
  // element dirty and ends in the error above.
  e.dirty = false;
  // Numbered on completion: if B reads an unbuilt A while building, A finishes first and gets 1, B
  // gets 2. dispose() sorts by this number.
  e.sequence = ++sequence_;

  // Dependencies that the new build no longer watches may now be unused.
  for (auto& subscription : previousSubscriptions) subscription.close();
  for (const auto& dependency : previousDependencies) scheduleAutoDispose(dependency);

  if (rebuild) notifyChanged(element);
  // Must come after dirty was cleared, or a request made during the build would be lost.
  if (std::exchange(e.rebuildAfterBuild, false)) markForRebuild(element);
}

void ProviderContainer::notifyChanged(const std::shared_ptr<detail::ElementBase>& element) {
  // Holds back the rebuilds of the dependents until the listeners below have been called.
  Batch batch(*this);
  // Dependents first, so a listener that reads one gets it rebuilt rather than stale.
  const auto watchers = element->watchers;
  for (const auto& edge : watchers) {
    const auto dependent = edge->dependent.lock();
    if (!dependent || dependent->disposed) continue;
    // An edge without a changed function passes on every change; otherwise the function decides
    // whether the dependent is affected.
    if (!edge->changed || edge->changed()) markForRebuild(dependent);
  }
  const auto listeners = element->listeners;
  for (const auto& listener : listeners) {
    if (element->disposed) break;
    // A listener closed by an earlier one is still in the copy, so its flag is checked just before
    // the call.
    if (listener->active) listener->onChange();
  }
}

void ProviderContainer::markForRebuild(const std::shared_ptr<detail::ElementBase>& element) {
  detail::ElementBase& e = *element;
  if (e.disposed) return;
  if (e.building) {
    e.rebuildAfterBuild = true;
    return;
  }
  e.dirty = true;
  // Values that someone observes are rebuilt when the current operation ends; the others on next read.
  if (e.hasObservers()) pending_.emplace(e.sequence, element);
}

void ProviderContainer::flushPending() {
  // Each rebuild can mark further dependents, so this runs until nothing is left. An entry is
  // removed before its build so that the element can be queued again.
  while (!pending_.empty()) {
    const auto first = pending_.begin();
    const auto element = first->second.lock();
    pending_.erase(first);
    // An entry may be outdated: a read may have rebuilt the element already, or its observers may
    // have left, in which case it stays dirty until the next read.
    if (!element || element->disposed || !element->dirty || element->building || !element->hasObservers()) continue;
    build(element);
  }
}

// Only the outermost call works: at depth 2 it just goes back to 1. During the flush the depth
// stays at 1, so batches opened by rebuilds return early.
void ProviderContainer::endBatch() {
  if (batchDepth_ > 1) {
    --batchDepth_;
    return;
  }
  // The outermost operation ends: rebuild what changed while still counted as inside it, so the
  // rebuilds and listeners they notify do not flush recursively.
  if (!disposed_) {
    // An exception ends this flush; entries still in pending_ wait for the next outermost batch.
    try {
      flushPending();
    } catch (...) {
      logFailure("rebuilding after a change of", QStringLiteral("a provider"), std::current_exception());
    }
  }
  // The list is taken and the depth lowered before the actions run, so an action that changes a
  // provider opens an outermost batch of its own and gets its own flush.
  std::vector<std::function<void()>> actions = std::exchange(afterFlush_, {});
  --batchDepth_;
  for (auto& action : actions) action();
}

void ProviderContainer::addWatch(detail::ElementBase& dependent, const std::shared_ptr<detail::ElementBase>& dependency,
                                 std::function<bool()> changed) {
  // The edge holds the dependent weakly while the dependent holds the dependency strongly, so the
  // pair forms no ownership cycle.
  auto edge = std::make_shared<detail::WatchEdge>();
  edge->dependent = dependent.weak_from_this();
  edge->changed = std::move(changed);
  dependency->watchers.push_back(std::move(edge));
  dependent.dependencies.push_back(dependency);
}

void ProviderContainer::removeListener(const std::shared_ptr<detail::ElementBase>& element,
                                       const std::shared_ptr<detail::ListenerState>& state) {
  std::erase(element->listeners, state);
  scheduleAutoDispose(element);
}

void ProviderContainer::invalidateId(const detail::ProviderId& id) {
  Batch batch(*this);
  // An id without an element needs nothing, as its first read builds it.
  if (const auto it = elements_.find(id); it != elements_.end()) markForRebuild(it->second);
}

void ProviderContainer::invalidateFamily(const void* origin) {
  // Keeps rebuilds back until all members are marked.
  Batch batch(*this);
  std::vector<std::shared_ptr<detail::ElementBase>> members;
  for (const auto& [id, element] : elements_) {
    if (id.origin == origin && id.arg) members.push_back(element);
  }
  for (const auto& member : members) markForRebuild(member);
}

void ProviderContainer::scheduleAutoDispose(const std::shared_ptr<detail::ElementBase>& element) {
  // Only records a candidate; whether it is really unobserved is decided in sweep().
  if (disposed_ || element->disposed || element->core().lifetime != Lifetime::autoDispose) return;
  disposeCandidates_.push_back(element);
  if (sweepScheduled_) return;
  sweepScheduled_ = true;
  // Deferred to the next turn of the event loop: a value read and then listened to, or dropped and
  // watched again by a rebuild, survives.
  std::weak_ptr<bool> alive = alive_;
  if (QCoreApplication* application = QCoreApplication::instance()) {
    // The queued call may run after the container is gone, so it uses this only once the alive
    // token locks.
    QMetaObject::invokeMethod(
        application,
        [this, alive] {
          if (alive.lock()) sweep();
        },
        Qt::QueuedConnection);
  } else {
    // With no application there is no event loop to wait for; the sweep runs when an outermost
    // batch next ends.
    afterFlush_.push_back([this, alive] {
      if (alive.lock()) sweep();
    });
  }
}

void ProviderContainer::sweep() {
  Batch batch(*this);
  // Disposing an element makes its dependencies candidates in turn. If C watches B and B watches
  // A, with no other observers, losing C removes B and then A in the same sweep. sweepScheduled_
  // stays true meanwhile, so no second sweep is queued.
  while (!disposeCandidates_.empty()) {
    const auto candidates = std::exchange(disposeCandidates_, {});
    for (const auto& weak : candidates) {
      const auto element = weak.lock();
      if (element && !element->disposed && !element->building && !element->hasObservers()) disposeElement(element);
    }
  }
  sweepScheduled_ = false;
}

void ProviderContainer::runDisposeHooks(detail::ElementBase& element) {
  // The list is emptied first, so each hook runs once, in order of registration; one that throws
  // is logged and the rest still run.
  for (auto& hook : std::exchange(element.disposeHooks, {})) {
    try {
      hook();
    } catch (...) {
      logFailure("a disposal hook of", element.core().name, std::current_exception());
    }
  }
}

void ProviderContainer::disposeElement(const std::shared_ptr<detail::ElementBase>& element) {
  detail::ElementBase& e = *element;
  if (e.disposed) return;
  Batch batch(*this);
  // Set before the hooks run, so they can neither use the element's ref nor mark it for a rebuild.
  e.disposed = true;
  runDisposeHooks(e);
  for (const auto& dependency : detachFromDependencies(e)) scheduleAutoDispose(dependency);
  releaseBuild(e);
  if (const auto it = elements_.find(e.core().id); it != elements_.end() && it->second == element) elements_.erase(it);
}

void ProviderContainer::dispose() {
  if (disposed_) return;
  // From here on elementFor() throws and endBatch() skips rebuilding. Resetting the alive token
  // turns a queued sweep into a no-op and keeps closing subscriptions from calling back into the
  // container.
  disposed_ = true;
  alive_.reset();
  std::vector<std::shared_ptr<detail::ElementBase>> all;
  all.reserve(elements_.size());
  for (const auto& [id, element] : elements_) all.push_back(element);
  // Reverse order of building: whatever a value was built from is still there while it is disposed.
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->sequence > b->sequence; });
  for (const auto& element : all) {
    element->disposed = true;
    runDisposeHooks(*element);
    for (const auto& listener : element->listeners) listener->active = false;
    releaseBuild(*element);
  }
  // Links are cut only after every value has been released; the local list keeps the elements
  // alive until then.
  for (const auto& element : all) {
    element->dependencies.clear();
    element->watchers.clear();
    element->listeners.clear();
  }
  elements_.clear();
  pending_.clear();
  disposeCandidates_.clear();
  // Whoever still awaits a load gets its result or the disposal's failure now, while the container is
  // still there to be asked (it answers that it was disposed).
  while (!afterFlush_.empty()) {
    for (auto& action : std::exchange(afterFlush_, {})) action();
  }
}

}  // namespace rx
