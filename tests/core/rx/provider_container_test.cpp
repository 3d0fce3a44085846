/*
 * Checks the container that builds providers on demand, caches their values and tracks which
 * provider watches which. Reading or listening builds a provider after its inputs; invalidating
 * one marks its watchers stale too, and those with listeners are rebuilt at once. On top of that
 * come notifiers that publish state, futures that load through coroutines, families keyed by a
 * value, overrides and disposal. Tests log builds and disposals to prove their order, use gates to
 * decide when a load may finish, and run the event loop where release is deferred.
 */
#include "core/rx/rx.h"

#include "support/await.h"
#include "support/gate.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>

namespace {

using test_support::awaitTask;
using test_support::Gate;

// Lets queued work (the auto-dispose sweep) run.
void processEvents() { QCoreApplication::processEvents(); }

struct Service {
  explicit Service(QString name) : name(std::move(name)) {}
  QString name;
};

// ---- plain providers ----

TEST(ProviderContainer, BuildsEachProviderOnceAfterWhatItWatches) {
  // A builder adds its name after its watch calls have returned, so the list shows the order in
  // which builds finished.
  QStringList built;
  const rx::Provider<std::shared_ptr<Service>> database("database", [&](rx::Ref&) {
    built << "database";
    return std::make_shared<Service>("db");
  });
  const rx::Provider<std::shared_ptr<Service>> settings("settings", [&](rx::Ref&) {
    built << "settings";
    return std::make_shared<Service>("settings");
  });
  const rx::Provider<std::shared_ptr<Service>> repository("repository", [&](rx::Ref& ref) {
    const auto db = ref.watch(database);
    built << "repository";
    return std::make_shared<Service>("repo over " + db->name);
  });
  const rx::Provider<std::shared_ptr<Service>> gateway("gateway", [&](rx::Ref& ref) {
    const auto repo = ref.watch(repository);
    const auto config = ref.watch(settings);
    // The database was already built for the repository, so this watch gets the cached object and
    // adds no second entry.
    const auto db = ref.watch(database);
    built << "gateway";
    return std::make_shared<Service>(repo->name + " + " + config->name + " + " + db->name);
  });
  rx::ProviderContainer container;

  EXPECT_EQ(container.read(gateway)->name, "repo over db + settings + db");
  EXPECT_EQ(built, QStringList({"database", "repository", "settings", "gateway"}));

  const auto repositoryBefore = container.read(repository);
  // Compares pointers: the same object comes back, not an equal new one.
  EXPECT_EQ(container.read(repository), repositoryBefore);
  EXPECT_EQ(container.read(gateway), container.read(gateway));
  EXPECT_EQ(built.size(), 4);
}

TEST(ProviderContainer, RethrowsABuilderFailureUntilRebuilt) {
  bool fail = true;
  const rx::Provider<int> flaky("flaky", [&](rx::Ref&) {
    if (fail) throw std::runtime_error("no disk");
    return 7;
  });
  const rx::Provider<int> dependent("dependent", [&](rx::Ref& ref) { return ref.watch(flaky) + 1; });
  rx::ProviderContainer container;

  // The error of the watched provider passes through ref.watch() and reaches whoever reads the
  // dependent one.
  EXPECT_THROW(container.read(dependent), std::runtime_error);
  EXPECT_THROW(container.read(flaky), std::runtime_error);
  fail = false;
  // Also makes the failed dependent stale, so the next read runs both builders again and gives 7 +
  // 1.
  container.invalidate(flaky);
  EXPECT_EQ(container.read(dependent), 8);
}

TEST(ProviderContainer, ReportsAProviderThatWatchesItself) {
  // Two providers that watch each other cannot both be declared first, so their bodies are filled
  // in once both exist.
  std::function<int(rx::Ref&)> buildA;
  std::function<int(rx::Ref&)> buildB;
  const rx::Provider<int> a("a", [&](rx::Ref& ref) { return buildA(ref); });
  const rx::Provider<int> b("b", [&](rx::Ref& ref) { return buildB(ref); });
  buildA = [&](rx::Ref& ref) { return ref.watch(b); };
  buildB = [&](rx::Ref& ref) { return ref.watch(a); };
  rx::ProviderContainer container;

  // Building a needs b, which asks for a while it is still being built. The container must notice
  // this instead of recursing without end.
  EXPECT_THROW(container.read(a), rx::CircularDependencyError);
}

// ---- invalidation ----

TEST(ProviderContainer, InvalidationCascadesToWatchersOnce) {
  int source = 1;
  QStringList built;
  const rx::Provider<int> base("base", [&](rx::Ref&) {
    built << "base";
    return source;
  });
  const rx::Provider<int> left("left", [&](rx::Ref& ref) {
    // These builders note their name on entry, before they watch anything. An input can thus only
    // come first in the list if the container rebuilds it before it starts the watcher.
    built << "left";
    return ref.watch(base) * 10;
  });
  const rx::Provider<int> right("right", [&](rx::Ref& ref) {
    built << "right";
    return ref.watch(base) * 100;
  });
  const rx::Provider<int> total("total", [&](rx::Ref& ref) {
    built << "total";
    return ref.watch(left) + ref.watch(right);
  });
  const rx::Provider<int> unrelated("unrelated", [&](rx::Ref&) {
    built << "unrelated";
    return 0;
  });
  rx::ProviderContainer container;
  std::vector<std::pair<std::optional<int>, int>> seen;
  auto subscription = container.listen(total, [&](const std::optional<int>& previous, const int& next) {
    seen.emplace_back(previous, next);
  });
  // Built once here so that a needless rebuild would show up in the list after the invalidation.
  container.read(unrelated);
  ASSERT_EQ(container.read(total), 110);
  built.clear();

  source = 2;
  container.invalidate(base);

  // Listened to, so rebuilt at once: each once, the diamond's bottom after both of its inputs.
  EXPECT_EQ(built, QStringList({"base", "left", "right", "total"}));
  // One notification for the whole diamond. Had total been rebuilt after left alone, the listener
  // would have seen 20 + 100 = 120 on the way to 220.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, std::optional<int>(110));
  EXPECT_EQ(seen[0].second, 220);
}

TEST(ProviderContainer, AnUnobservedWatcherRebuildsOnItsNextRead) {
  int source = 1;
  int derivedBuilds = 0;
  const rx::Provider<int> base("base", [&](rx::Ref&) { return source; });
  const rx::Provider<int> derived("derived", [&](rx::Ref& ref) {
    ++derivedBuilds;
    return ref.watch(base) + 1;
  });
  rx::ProviderContainer container;
  ASSERT_EQ(container.read(derived), 2);

  source = 5;
  // Only marks derived as stale; the work waits until somebody asks for the value, which is then 5
  // + 1.
  container.invalidate(base);
  EXPECT_EQ(derivedBuilds, 1);  // nobody listens: nothing rebuilt yet
  EXPECT_EQ(container.read(derived), 6);
  EXPECT_EQ(derivedBuilds, 2);
}

TEST(ProviderContainer, RebuildRunsTheDisposalHooksOfThePreviousBuild) {
  // Declared before the container, because destroying the container runs the hook of the second
  // build, which still writes here.
  QStringList events;
  int version = 0;
  const rx::Provider<int> counter("counter", [&](rx::Ref& ref) {
    // Copied so that the hook reports the build it belongs to, even after version has moved on.
    const int mine = ++version;
    ref.onDispose([&events, mine] { events << QStringLiteral("dispose %1").arg(mine); });
    return mine;
  });
  rx::ProviderContainer container;
  ASSERT_EQ(container.read(counter), 1);
  container.invalidate(counter);
  EXPECT_EQ(container.read(counter), 2);
  // Only the replaced build is disposed; the hook of build 2 waits for the next rebuild or the end
  // of the container.
  EXPECT_EQ(events, QStringList({"dispose 1"}));
}

// ---- state notifiers, state cells, select ----

struct Draft {
  QString title;
  int words = 0;
  friend bool operator==(const Draft&, const Draft&) = default;
};

// Publishes whole drafts: a method that changes one field copies the other from the current state.
// The disposed flag lets a test see that the dispose() hook ran.
class DraftNotifier final : public rx::StateNotifier<Draft> {
 public:
  DraftNotifier() : StateNotifier(Draft{}) {}
  void rename(const QString& title) { setState(Draft{title, state().words}); }
  void count(int words) { setState(Draft{state().title, words}); }
  bool disposed = false;

 protected:
  void dispose() override { disposed = true; }
};

TEST(ProviderContainer, SelectFiresOnlyWhenTheSelectedPartChanges) {
  const rx::StateNotifierProvider<DraftNotifier> draft("draft", [](rx::Ref&) { return std::make_shared<DraftNotifier>(); });
  int titleBuilds = 0;
  const rx::Provider<QString> heading("heading", [&](rx::Ref& ref) {
    ++titleBuilds;
    // Watches the title alone, so a new word count does not rebuild the heading.
    return ref.watch(draft.select([](const Draft& d) { return d.title; })).toUpper();
  });
  rx::ProviderContainer container;
  std::vector<std::pair<std::optional<QString>, QString>> titles;
  auto titleSubscription = container.listen(
      draft.select([](const Draft& d) { return d.title; }),
      [&](const std::optional<QString>& previous, const QString& next) { titles.emplace_back(previous, next); });
  int everyChange = 0;
  auto allSubscription = container.listen(draft, [&](const Draft&) { ++everyChange; });
  // An empty listener is enough to have the heading built now and rebuilt as soon as its input
  // changes.
  auto headingSubscription = container.listen(heading, [](const QString&) {});
  ASSERT_EQ(titleBuilds, 1);

  const auto notifier = container.read(draft.notifier);
  notifier->count(10);
  notifier->count(20);
  EXPECT_TRUE(titles.empty());
  EXPECT_EQ(titleBuilds, 1);
  EXPECT_EQ(everyChange, 2);

  notifier->rename("Thermodynamics");
  ASSERT_EQ(titles.size(), 1u);
  // The previous value is the title of the initial draft, although the listener was never called
  // with it.
  EXPECT_EQ(titles[0].first, std::optional<QString>(""));
  EXPECT_EQ(titles[0].second, "Thermodynamics");
  EXPECT_EQ(titleBuilds, 2);
  EXPECT_EQ(container.read(heading), "THERMODYNAMICS");

  notifier->rename("Thermodynamics");  // same title again: a new state, the same selection
  EXPECT_EQ(titles.size(), 1u);
  // Two counts and two renames. The whole state is published even when it equals the old one; only
  // a selection is compared before its listeners are called.
  EXPECT_EQ(everyChange, 4);
}

TEST(ProviderContainer, StateCellsHoldAValueThatAnyoneCanSet) {
  const rx::StateProvider<std::optional<QString>> pendingPath("pendingPath", [](rx::Ref&) {
    return std::optional<QString>();
  });
  rx::ProviderContainer container;
  std::vector<std::optional<QString>> seen;
  auto subscription = container.listen(pendingPath, [&](const std::optional<QString>& next) { seen.push_back(next); });

  container.read(pendingPath.notifier)->set(QString("/tmp/a.wav"));
  // update() computes the new value from the current one, here by appending ".part" to the path
  // just set.
  container.read(pendingPath.notifier)->update([](const std::optional<QString>& path) {
    return std::optional<QString>(path.value_or("") + ".part");
  });

  EXPECT_EQ(container.read(pendingPath), std::optional<QString>("/tmp/a.wav.part"));
  // set() and update() notify once each, and subscribing did not add the initial empty value.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::optional<QString>("/tmp/a.wav"));
}

TEST(ProviderContainer, ADisposedNotifierIgnoresLateUpdates) {
  const rx::StateNotifierProvider<DraftNotifier> draft("draft", [](rx::Ref&) { return std::make_shared<DraftNotifier>(); });
  // Held outside the block so that the notifier outlives its container, as it does when a running
  // task still refers to it.
  std::shared_ptr<DraftNotifier> notifier;
  {
    rx::ProviderContainer container;
    notifier = container.read(draft.notifier);
    EXPECT_TRUE(notifier->mounted());
  }
  EXPECT_FALSE(notifier->mounted());
  EXPECT_TRUE(notifier->disposed);
  // Must be ignored quietly: a late result is no error, but it may not change the state any more.
  notifier->rename("late");
  EXPECT_EQ(notifier->state().title, "");
}

// ---- futures ----

TEST(ProviderContainer, ASharedFutureAwaitedByManyRunsOnce) {
  // Stays closed while the three waiters join, so they all meet a load that is still running.
  Gate gate;
  int runs = 0;
  const rx::FutureProvider<void> seed("seed", [&](rx::Ref&) -> QCoro::Task<void> {
    ++runs;
    co_await gate;
  });
  rx::ProviderContainer container;

  auto first = container.future(seed);
  // Joins the load the first call started; only that call ran the builder.
  auto second = container.future(seed);
  EXPECT_TRUE(container.read(seed).isLoading());
  auto third = container.future(seed);
  EXPECT_FALSE(first.isReady());
  gate.open();

  awaitTask(std::move(first));
  awaitTask(std::move(second));
  awaitTask(std::move(third));
  EXPECT_EQ(runs, 1);

  // A later reader gets the completed result at once.
  auto later = container.future(seed);
  // Ready without another turn of the event loop, because the finished result is kept.
  EXPECT_TRUE(later.isReady());
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(container.read(seed).hasValue());
}

TEST(ProviderContainer, AFutureKeepsItsDataWhileReloadingAndReportsErrors) {
  // One gate per load, so the test can finish a chosen one. The gates are held by pointer because
  // a suspended load refers to its gate, which must not move when the vector grows.
  std::vector<std::unique_ptr<Gate>> gates;
  int next = 0;
  bool fail = false;
  const rx::FutureProvider<int> count("count", [&](rx::Ref&) -> QCoro::Task<int> {
    const int value = ++next;
    gates.push_back(std::make_unique<Gate>());
    Gate* gate = gates.back().get();
    co_await *gate;
    // Checked after the gate, so the test can still decide the outcome of a load that is already
    // running.
    if (fail) throw std::runtime_error("offline");
    co_return value * 10;
  });
  rx::ProviderContainer container;
  std::vector<rx::AsyncValue<int>> states;
  // Listening starts the first load, which creates the gate opened next. The initial loading state
  // is not reported, so the first entry is the value 10.
  auto subscription = container.listen(count, [&](const rx::AsyncValue<int>& state) { states.push_back(state); });
  gates.back()->open();
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0].value(), 10);

  // The provider is listened to, so the second load starts at once and is reported as loading with
  // the old 10 still in it.
  container.invalidate(count);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_TRUE(states[1].isLoading());
  ASSERT_TRUE(states[1].hasValue());
  EXPECT_EQ(states[1].value(), 10);

  fail = true;
  gates.back()->open();
  ASSERT_EQ(states.size(), 3u);
  EXPECT_FALSE(states[2].isLoading());
  EXPECT_TRUE(states[2].hasError());
  EXPECT_EQ(states[2].errorMessage(), "offline");
  EXPECT_EQ(states[2].value(), 10);  // the last data is still there

  auto awaited = container.future(count);
  // Awaiting the future gives the error even though the state still carries older data.
  EXPECT_THROW(awaitTask(std::move(awaited)), std::runtime_error);
}

TEST(ProviderContainer, ASupersededLoadIsDroppedAndItsWaitersGetTheNewResult) {
  std::vector<std::unique_ptr<Gate>> gates;
  int next = 0;
  const rx::FutureProvider<int> count("count", [&](rx::Ref&) -> QCoro::Task<int> {
    const int value = ++next;
    gates.push_back(std::make_unique<Gate>());
    Gate* gate = gates.back().get();
    co_await *gate;
    co_return value;
  });
  rx::ProviderContainer container;
  auto waiting = container.future(count);
  // A pending waiter is enough for the second load to start at once; nobody listens here, and yet
  // a second gate exists right after this line.
  container.invalidate(count);  // the first load is still running
  ASSERT_EQ(gates.size(), 2u);

  gates[0]->open();  // the old load finishes late: ignored
  EXPECT_TRUE(container.read(count).isLoading());
  gates[1]->open();
  // The waiter joined during the first load but gets 2, so it was carried over to the load that
  // replaced it.
  EXPECT_EQ(awaitTask(std::move(waiting)), 2);
  EXPECT_EQ(container.read(count).value(), 2);
}

TEST(ProviderContainer, AFutureThatWatchesAnotherRebuildsWithIt) {
  int userId = 1;
  Gate gate;
  // Open from the start, so the user loads are not held up; only the dependency matters in this
  // test.
  gate.open();
  const rx::FutureProvider<int> user("user", [&](rx::Ref&) -> QCoro::Task<int> {
    co_await gate;
    co_return userId;
  });
  int profileRuns = 0;
  const rx::FutureProvider<QString> profile("profile", [&](rx::Ref& ref) -> QCoro::Task<QString> {
    ++profileRuns;
    // Awaits the result and registers the dependency, so invalidating user also makes profile
    // stale.
    const int id = co_await ref.watchFuture(user);
    co_return QStringLiteral("user %1").arg(id);
  });
  rx::ProviderContainer container;
  EXPECT_EQ(awaitTask(container.future(profile)), "user 1");

  userId = 2;
  container.invalidate(user);
  EXPECT_EQ(awaitTask(container.future(profile)), "user 2");
  // One run per user id: the invalidation caused exactly one more load of the profile.
  EXPECT_EQ(profileRuns, 2);
}

TEST(ProviderContainer, ARefUsedAfterItsBuildWasReplacedThrows) {
  Gate gate;
  const rx::Provider<int> other("other", [](rx::Ref&) { return 1; });
  std::vector<QString> outcomes;
  int runs = 0;
  const rx::FutureProvider<int> slow("slow", [&](rx::Ref& ref) -> QCoro::Task<int> {
    const int run = ++runs;
    // Only the first run waits, so the second one overtakes it and finishes first.
    if (run == 1) co_await gate;
    outcomes.push_back(ref.mounted() ? "mounted" : "stale");
    try {
      // With a stale Ref this throws instead of registering a dependency for a build that no
      // longer counts.
      co_return ref.watch(other);
    } catch (const rx::DisposedError&) {
      outcomes.push_back("disposed error");
      // Lets the dropped run end with an error, to show that it does not reach the provider's
      // state.
      throw;
    }
  });
  rx::ProviderContainer container;
  container.read(slow);
  container.invalidate(slow);
  container.read(slow);  // second run finishes at once
  // The first run wakes up after its replacement has finished, so "stale" comes after "mounted" in
  // the outcomes.
  gate.open();           // the first run resumes with its dead Ref
  EXPECT_EQ(outcomes, std::vector<QString>({"mounted", "stale", "disposed error"}));
  EXPECT_EQ(container.read(slow).value(), 1);
}

// ---- families and auto-dispose ----

TEST(ProviderContainer, FamilyMembersAreKeyedByValueAndReleasedAfterTheirLastListener) {
  QStringList events;
  // Makes one provider per id. Families release unused members by default; the hook records when
  // that happens.
  const auto lecture = rx::Provider<QString>::family<qint64>("lecture", [&](rx::Ref& ref, qint64 id) {
    events << QStringLiteral("build %1").arg(id);
    ref.onDispose([&events, id] { events << QStringLiteral("dispose %1").arg(id); });
    return QStringLiteral("lecture %1").arg(id);
  });
  rx::ProviderContainer container;

  auto screenA = container.listen(lecture(7), [](const QString&) {});
  // An equal key leads to the same member, so two listeners on lecture 7 cause one build.
  auto screenB = container.listen(lecture(7), [](const QString&) {});
  auto other = container.listen(lecture(8), [](const QString&) {});
  EXPECT_EQ(container.read(lecture(7)), "lecture 7");
  EXPECT_EQ(events, QStringList({"build 7", "build 8"}));

  screenA.close();
  processEvents();
  // The second screen still listens, so running the sweep must not release the member.
  EXPECT_TRUE(container.exists(lecture(7)));

  screenB.close();
  EXPECT_TRUE(container.exists(lecture(7)));  // released on the next turn of the event loop
  processEvents();
  EXPECT_FALSE(container.exists(lecture(7)));
  EXPECT_TRUE(container.exists(lecture(8)));
  // Only lecture 7 goes; lecture 8 has a listener of its own.
  EXPECT_EQ(events, QStringList({"build 7", "build 8", "dispose 7"}));

  // Coming back builds it anew.
  EXPECT_EQ(container.read(lecture(7)), "lecture 7");
  EXPECT_EQ(events.last(), "build 7");
}

TEST(ProviderContainer, AnAutoDisposedMemberWatchedByAnotherProviderLivesAsLongAsThatWatch) {
  int builds = 0;
  bool watchIt = true;
  const auto course = rx::Provider<int>::family<int>("course", [&](rx::Ref&, int id) {
    ++builds;
    return id * 2;
  });
  // A plain provider stays alive without listeners, so its watch alone can hold the family member.
  const rx::Provider<int> hub("hub", [&](rx::Ref& ref) { return watchIt ? ref.watch(course(3)) : 0; });
  rx::ProviderContainer container;
  ASSERT_EQ(container.read(hub), 6);
  processEvents();
  EXPECT_TRUE(container.exists(course(3)));

  // A rebuild that watches it again keeps it (no second build).
  container.invalidate(hub);
  container.read(hub);
  processEvents();
  // The rebuild gives up the old watch and takes a new one before the sweep runs, so the member is
  // never seen as unused.
  EXPECT_EQ(builds, 1);

  watchIt = false;
  container.invalidate(hub);
  container.read(hub);
  // The rebuilt hub no longer watches course 3, so this sweep finds it unused and releases it.
  processEvents();
  EXPECT_FALSE(container.exists(course(3)));
}

TEST(ProviderContainer, InvalidatesOneFamilyMemberOrTheWholeFamily) {
  std::map<int, int> builds;
  // Returns how often the given id was built, so a value tells directly whether its member was
  // rebuilt. keepAlive turns off the release of unused members.
  const auto note = rx::Provider<int>::family<int>(
      "note", [&](rx::Ref&, int id) { return ++builds[id]; }, rx::Lifetime::keepAlive);
  rx::ProviderContainer container;
  container.read(note(1));
  container.read(note(2));

  container.invalidate(note(1));
  EXPECT_EQ(container.read(note(1)), 2);
  // Member 2 keeps its first build, because only member 1 was invalidated.
  EXPECT_EQ(container.read(note(2)), 1);

  container.invalidate(note);
  // The third build of member 1 and the second of member 2: the whole family was rebuilt.
  EXPECT_EQ(container.read(note(1)), 3);
  EXPECT_EQ(container.read(note(2)), 2);
}

// ---- overrides and disposal ----

TEST(ProviderContainer, OverridesReplaceProvidersFamiliesAndSingleMembers) {
  const rx::Provider<std::shared_ptr<Service>> store("store", [](rx::Ref&) { return std::make_shared<Service>("real"); });
  const rx::Provider<QString> consumer("consumer", [&](rx::Ref& ref) { return "uses " + ref.watch(store)->name; });
  const auto title = rx::Provider<QString>::family<int>("title", [](rx::Ref&, int id) { return QString::number(id); });
  const rx::FutureProvider<int> remote("remote", [](rx::Ref&) -> QCoro::Task<int> { co_return 1; });

  // An override applies to this container only. For id 2 the override of the single member wins
  // over that of its family, and the future gets its value without running a load.
  rx::ProviderContainer container({
      store.overrideWithValue(std::make_shared<Service>("fake")),
      title.overrideWith([](rx::Ref&, int id) { return QStringLiteral("fake %1").arg(id); }),
      title(2).overrideWith([](rx::Ref&) { return QStringLiteral("just two"); }),
      remote.overrideWithValue(42),
  });
  // The consumer itself is not overridden; it picks up the replaced store through its watch.
  EXPECT_EQ(container.read(consumer), "uses fake");
  EXPECT_EQ(container.read(title(1)), "fake 1");
  EXPECT_EQ(container.read(title(2)), "just two");
  EXPECT_EQ(awaitTask(container.future(remote)), 42);

  // A container without overrides builds the same providers from their own builders and shares
  // nothing with the first.
  rx::ProviderContainer plain;
  EXPECT_EQ(plain.read(consumer), "uses real");
  EXPECT_EQ(plain.read(title(2)), "2");
}

TEST(ProviderContainer, DisposesInTheReverseOrderOfBuilding) {
  QStringList disposed;
  // Gives back a builder that registers a hook noting the name and then returns that name.
  auto tracked = [&disposed](const QString& name) {
    return [&disposed, name](rx::Ref& ref) {
      ref.onDispose([&disposed, name] { disposed << name; });
      return name;
    };
  };
  const rx::Provider<QString> database("database", tracked("database"));
  const rx::Provider<QString> repository("repository", [&](rx::Ref& ref) {
    ref.watch(database);
    // Called after the watch, so the watched provider is complete before this one is built.
    return tracked("repository")(ref);
  });
  const rx::Provider<QString> playback("playback", tracked("playback"));
  const rx::Provider<QString> pipeline("pipeline", [&](rx::Ref& ref) {
    ref.watch(repository);
    return tracked("pipeline")(ref);
  });
  {
    rx::ProviderContainer container;
    container.read(playback);
    container.read(pipeline);
  }
  // The builds ran as playback, database, repository, pipeline. Undoing them backwards means a
  // provider is disposed while what it watches still exists.
  EXPECT_EQ(disposed, QStringList({"pipeline", "repository", "database", "playback"}));
}

// Notes what awaiting the provider's result gave: its value or "disposed".
QCoro::Task<void> noteOutcome(rx::ProviderContainer& container, rx::FutureProvider<int> provider,
                              QStringList& outcomes) {
  // The container is used only to obtain the future, before the coroutine is suspended, so it may
  // be destroyed during the wait. The list of outcomes has to outlive the coroutine.
  try {
    outcomes << QString::number(co_await container.future(provider));
  } catch (const rx::DisposedError&) {
    outcomes << QStringLiteral("disposed");
  }
}

TEST(ProviderContainer, WaitersOfALoadStillRunningFailAsTheContainerGoes) {
  Gate gate;
  const rx::FutureProvider<int> slow("slow", [&](rx::Ref&) -> QCoro::Task<int> {
    co_await gate;
    co_return 1;
  });
  const rx::FutureProvider<int> dependent("dependent", [&](rx::Ref& ref) -> QCoro::Task<int> {
    // Forms a chain of waiters: this load is suspended on the slow one, which is itself held by
    // the gate.
    co_return co_await ref.watchFuture(slow) + 1;
  });
  QStringList outcomes;
  // On the heap so that the test can destroy it while loads are still running.
  auto container = std::make_unique<rx::ProviderContainer>();
  QCoro::Task<void> onDependent = noteOutcome(*container, dependent, outcomes);
  QCoro::Task<void> onSlow = noteOutcome(*container, slow, outcomes);
  // Wakes both waiters with a DisposedError before it returns.
  container.reset();
  // Without another turn of the event loop, which an application that is quitting does not run: the
  // waiters (and the dependent load awaiting the slow one) are not left suspended for ever.
  EXPECT_EQ(outcomes, QStringList({"disposed", "disposed"}));
  EXPECT_TRUE(onDependent.isReady());
  EXPECT_TRUE(onSlow.isReady());
  // The gate outlives the container, so the abandoned load can still be resumed; its result must
  // reach nobody.
  gate.open();  // the dropped load ends late and changes nothing
  EXPECT_EQ(outcomes.size(), 2);
}

TEST(ProviderContainer, ListenCanFireImmediatelyAndReportBuilderFailures) {
  bool fail = false;
  const rx::Provider<int> value("value", [&](rx::Ref&) {
    if (fail) throw std::runtime_error("broken");
    return 3;
  });
  rx::ProviderContainer container;
  std::vector<int> seen;
  QStringList errors;
  rx::ListenOptions options;
  // Calls the listener with the current value, 3, during the subscription; without it the first
  // call would come with the next change.
  options.fireImmediately = true;
  options.onError = [&](std::exception_ptr error) { errors << rx::errorText(error); };
  auto subscription = container.listen(value, [&](const int& next) { seen.push_back(next); }, options);
  EXPECT_EQ(seen, std::vector<int>({3}));

  fail = true;
  // The listener makes the provider rebuild at once. The builder's exception goes to onError and
  // does not escape from invalidate().
  container.invalidate(value);
  EXPECT_EQ(errors, QStringList({"broken"}));
  // A failed rebuild gives no value, so the value listener is not called again.
  EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
