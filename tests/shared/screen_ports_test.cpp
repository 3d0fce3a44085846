// The screen ports without a window: navigation over the real router (a page pushed for a result ends
// with what it popped with), the snack port's action and replacement rules, the dialog port's answers as
// the window's host gives them, the list model's states, and the page view model's context and failure
// snack.

#include "core/router/app_router.h"
#include "core/router/router_providers.h"
#include "core/rx/rx.h"
#include "platform/platform_providers.h"
#include "shared/ports/qml_dialog_port.h"
#include "shared/ports/qml_snack_port.h"
#include "shared/ports/router_nav_port.h"
#include "shared/ports/screen_host.h"
#include "shared/ports/screen_ports.h"
#include "shared/screen/async_list_model.h"
#include "shared/screen/screen_view_model.h"

#include "support/await.h"
#include "support/gate.h"
#include "support/in_memory_preference_store.h"
#include "support/log_capture.h"
#include "support/recording_ports.h"
#include "support/scripted_dialog_port.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

using test_support::awaitTask;
using test_support::Gate;
using test_support::InMemoryPreferenceStore;
using test_support::LogCapture;
using test_support::RecordingNavPort;
using test_support::RecordingSnackPort;
using test_support::ScriptedDialogPort;
using test_support::waitUntil;

namespace {

TEST(RouterNavPort, APageAwaitedForItsResultEndsWithWhatItPoppedWith) {
  auto router = std::make_shared<AppRouter>();
  RouterNavPort nav(router);
  const struct {
    const char* name;
    std::function<void()> leave;
    std::optional<QVariant> expected;
  } cases[] = {
      {"popped with a value", [&] { nav.pop(QVariant(42)); }, QVariant(42)},
      {"popped without one", [&] { nav.pop(); }, std::nullopt},
      {"replaced", [&] { nav.pushReplacement(QStringLiteral("/me/settings")); }, std::nullopt},
      {"a tab switch", [&] { nav.go(QStringLiteral("/review")); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    router->go(QStringLiteral("/"));
    std::optional<std::optional<QVariant>> result;
    auto flow = [&]() -> QCoro::Task<void> { result = co_await nav.pushForResult(QStringLiteral("/courses/3")); };
    auto task = flow();
    ASSERT_EQ(router->pages().size(), 2);
    EXPECT_EQ(router->pages().last().pageName, QStringLiteral("CourseHubPage"));
    // A page pushed above it and popped again does not end it.
    nav.push(QStringLiteral("/lectures/9"));
    nav.pop(QVariant(7));
    QCoreApplication::processEvents();
    EXPECT_FALSE(result.has_value());
    c.leave();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, c.expected);
  }
}

TEST(RouterNavPort, CanPopOnlyWithAPageBeneathTheTopOne) {
  auto router = std::make_shared<AppRouter>();
  RouterNavPort nav(router);
  router->go(QStringLiteral("/me/forgot-password"));
  EXPECT_FALSE(nav.canPop());
  nav.push(QStringLiteral("/me/login"));
  EXPECT_TRUE(nav.canPop());
  nav.pop();
  EXPECT_FALSE(nav.canPop());
  router->go(QStringLiteral("/me"));
  nav.push(QStringLiteral("/me/register"));
  EXPECT_TRUE(nav.canPop());
}

TEST(QmlSnackPort, RunsTheActionOfTheSnackShownLastOnly) {
  ScreenHost& host = ScreenHost::instance();
  QSignalSpy requests(&host, &ScreenHost::snackRequested);
  QmlSnackPort snacks(host);
  QStringList ran;
  snacks.show({.text = QStringLiteral("first"), .actionLabel = QStringLiteral("Undo"), .onAction = [&] { ran << "first"; }});
  snacks.show({.text = QStringLiteral("second"),
               .duration = SnackDuration::untilDismissed,
               .style = SnackStyle::error,
               .actionLabel = QStringLiteral("Go to settings"),
               .onAction = [&] { ran << "second"; }});
  ASSERT_EQ(requests.size(), 2);
  const int firstId = requests.at(0).at(0).toInt();
  const int secondId = requests.at(1).at(0).toInt();
  const QVariantMap second = requests.at(1).at(1).toMap();
  EXPECT_EQ(second.value(QStringLiteral("durationMs")).toInt(), 0);
  EXPECT_TRUE(second.value(QStringLiteral("error")).toBool());
  // A timed snack with an action stays long enough to reach its button.
  EXPECT_EQ(requests.at(0).at(1).toMap().value(QStringLiteral("durationMs")).toInt(), 10000);

  host.tapSnackAction(firstId);  // replaced: its action is gone
  host.tapSnackAction(secondId);
  host.tapSnackAction(secondId);  // an action runs once
  EXPECT_EQ(ran, QStringList{QStringLiteral("second")});
  EXPECT_EQ(snackDurationMs(SnackDuration::brief), 1000);
}

// A timed snack stays as long as its text takes to read, at least its duration's time (10 s with an action
// button) and at most 15 s; Chinese, Japanese and Korean characters take longer each. The window's host
// gets that time.
TEST(QmlSnackPort, ALongTextStaysLongerUpToALimit) {
  const QString longEnglish = QStringLiteral(
      "Couldn't download the speech model. Recording continues without a live transcript; you can transcribe "
      "it with AI afterwards. You can retry under Me > Speech model.");
  const struct {
    const char* name;
    SnackDuration duration;
    QString text;
    int expectedMs;
    bool hasAction = false;
  } cases[] = {
      {"short standard", SnackDuration::standard, QStringLiteral("Renamed"), 4000},
      {"short brief", SnackDuration::brief, QStringLiteral("Highlighted"), 1000},
      {"long standard", SnackDuration::standard, longEnglish, 60 * int(longEnglish.size())},
      {"long brief", SnackDuration::brief, longEnglish, 60 * int(longEnglish.size())},
      {"forty Chinese characters", SnackDuration::standard, QString(40, QChar(0x4E0B)), 6000},
      {"very long", SnackDuration::standard, QString(1000, QLatin1Char('a')), 15000},
      {"until dismissed", SnackDuration::untilDismissed, longEnglish, 0},
      {"short with an action", SnackDuration::standard, QStringLiteral("Saved in Documents"), 10000, true},
      {"brief with an action", SnackDuration::brief, QStringLiteral("Saved"), 10000, true},
      {"long with an action", SnackDuration::standard, QString(200, QLatin1Char('a')), 12000, true},
      {"until dismissed with an action", SnackDuration::untilDismissed, longEnglish, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(snackDisplayMs(c.duration, c.text, c.hasAction), c.expectedMs);
  }
  ScreenHost& host = ScreenHost::instance();
  QSignalSpy requests(&host, &ScreenHost::snackRequested);
  QmlSnackPort snacks(host);
  snacks.showText(longEnglish);
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests.at(0).at(1).toMap().value(QStringLiteral("durationMs")).toInt(), 60 * longEnglish.size());
}

TEST(QmlDialogPort, GivesBackWhatTheHostAnswers) {
  ScreenHost& host = ScreenHost::instance();
  QmlDialogPort port(host);
  // The window's host, played by the test: it answers every request with the scripted value.
  QVariant reply;
  QStringList kinds;
  QObject window;
  QObject::connect(&host, &ScreenHost::dialogRequested, &window, [&](int id, const QString& kind, const QVariantMap&) {
    kinds << kind;
    QMetaObject::invokeMethod(&window, [&host, id, reply] { host.answerDialog(id, reply); }, Qt::QueuedConnection);
  });

  reply = QVariant(true);
  EXPECT_EQ(awaitTask(port.confirm({.title = QStringLiteral("Delete?"), .destructive = true})), std::optional<bool>(true));
  reply = QVariant();
  EXPECT_EQ(awaitTask(port.confirm({})), std::nullopt);
  reply = QVariant(QStringLiteral("  Week 3  "));
  EXPECT_EQ(awaitTask(port.textInput({})), std::optional<QString>(QStringLiteral("Week 3")));
  reply = QVariant(QStringLiteral("   "));
  EXPECT_EQ(awaitTask(port.textInput({})), std::nullopt);
  reply = QVariant(QVariantMap{{QStringLiteral("courseId"), 4}});
  const std::optional<QVariant> picked = awaitTask(port.sheet({.name = QStringLiteral("features/x/Sheet.qml")}));
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(picked->toMap().value(QStringLiteral("courseId")).toInt(), 4);
  reply = QVariant::fromValue(nullptr);
  EXPECT_EQ(awaitTask(port.dialog({.name = QStringLiteral("features/x/Dialog.qml")})), std::nullopt);
  EXPECT_EQ(kinds, (QStringList{"confirm", "confirm", "textInput", "textInput", "sheet", "dialog"}));

  // A busy dialog closes when its handle goes.
  QSignalSpy closes(&host, &ScreenHost::dialogCloseRequested);
  {
    std::unique_ptr<BusyDialog> busy = port.busy(QStringLiteral("Transcribing…"));
    busy->close();
  }
  EXPECT_EQ(closes.size(), 1);
}

TEST(AsyncListModel, ShowsLoadingRowsAndFailures) {
  AsyncListModel model({QStringLiteral("id"), QStringLiteral("title")});
  QSignalSpy changes(&model, &AsyncListModel::stateChanged);
  const auto toRow = [](const std::pair<int, QString>& item) {
    return QVariantMap{{QStringLiteral("id"), item.first}, {QStringLiteral("title"), item.second}};
  };
  using Items = std::vector<std::pair<int, QString>>;
  EXPECT_TRUE(model.loading());

  model.show(rx::AsyncValue<Items>::data({{1, QStringLiteral("Week 1")}, {2, QStringLiteral("Week 2")}}), toRow);
  EXPECT_FALSE(model.loading());
  ASSERT_EQ(model.rowCount(), 2);
  const int titleRole = model.roleNames().key("title");
  EXPECT_EQ(model.data(model.index(1), titleRole).toString(), QStringLiteral("Week 2"));

  // A reload keeps the rows it shows.
  model.show(rx::AsyncValue<Items>::loading(), toRow);
  EXPECT_FALSE(model.loading());
  EXPECT_EQ(model.rowCount(), 2);

  model.show(rx::AsyncValue<Items>::error(std::make_exception_ptr(std::runtime_error("disk I/O error"))), toRow);
  EXPECT_EQ(model.error(), QStringLiteral("disk I/O error"));
  EXPECT_EQ(model.rowCount(), 0);
  model.show(rx::AsyncValue<Items>::loading(), toRow);
  EXPECT_TRUE(model.loading());
  EXPECT_TRUE(model.error().isEmpty());
  EXPECT_EQ(changes.size(), 3);  // data, failure, loading: the reload that kept its rows changed nothing
}

// With a row key, a new list updates the model in place: a changed row emits dataChanged for itself and
// the roles that changed, new rows are inserted, gone rows removed and reordered rows moved, and views
// keep their delegates; a key that is not unique falls back to a reset.
TEST(AsyncListModel, UpdatesRowsInPlaceByTheirKey) {
  AsyncListModel model({QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("done")});
  model.setRowKey(QStringLiteral("id"));
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  const auto row = [](int id, const char* title, bool done = false) {
    return QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("title"), QString::fromUtf8(title)},
                       {QStringLiteral("done"), done}};
  };
  const auto titles = [&model] {
    QStringList list;
    for (const QVariantMap& r : model.rows()) list.append(r.value(QStringLiteral("title")).toString());
    return list;
  };
  model.setRows({row(1, "Week 1"), row(2, "Week 2"), row(3, "Week 3")});

  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);

  // The last row changes: one dataChanged for that row and the changed role only.
  model.setRows({row(1, "Week 1"), row(2, "Week 2"), row(3, "Week 3: memory")});
  ASSERT_EQ(changes.size(), 1);
  EXPECT_EQ(changes.first().at(0).value<QModelIndex>().row(), 2);
  EXPECT_EQ(changes.first().at(1).value<QModelIndex>().row(), 2);
  EXPECT_EQ(changes.first().at(2).value<QList<int>>(), QList<int>{model.roleNames().key("title")});
  EXPECT_EQ(resets.size(), 0);
  EXPECT_EQ(inserts.size() + removals.size() + moves.size(), 0);

  // The same list again changes nothing.
  model.setRows({row(1, "Week 1"), row(2, "Week 2"), row(3, "Week 3: memory")});
  EXPECT_EQ(changes.size(), 1);

  // One row gone, one new in the middle, one new at the end, two swapped, one flag changed.
  model.setRows({row(3, "Week 3: memory"), row(4, "Week 4"), row(1, "Week 1", true), row(5, "Week 5")});
  EXPECT_EQ(titles(), (QStringList{"Week 3: memory", "Week 4", "Week 1", "Week 5"}));
  EXPECT_EQ(removals.size(), 1);
  EXPECT_EQ(inserts.size(), 2);
  EXPECT_EQ(moves.size(), 1);
  EXPECT_EQ(changes.size(), 2);
  EXPECT_EQ(resets.size(), 0);
  EXPECT_EQ(model.count(), 4);

  // A key twice in the new list: a plain reset to that list.
  model.setRows({row(6, "Week 6"), row(6, "Week 6 again")});
  EXPECT_EQ(resets.size(), 1);
  EXPECT_EQ(titles(), (QStringList{"Week 6", "Week 6 again"}));
  // And from a list that held a key twice, a reset again.
  model.setRows({row(6, "Week 6")});
  EXPECT_EQ(resets.size(), 2);

  // Without a key every new list resets.
  AsyncListModel unkeyed({QStringLiteral("id"), QStringLiteral("title")});
  unkeyed.setRows({row(1, "Week 1")});
  QSignalSpy unkeyedResets(&unkeyed, &QAbstractItemModel::modelReset);
  unkeyed.setRows({row(1, "Week 1 changed")});
  EXPECT_EQ(unkeyedResets.size(), 1);
}

// Rows into an empty keyed model (the first ones, or after the list was emptied) arrive as one
// insertion, so that a view takes a long list in one step instead of one row at a time.
TEST(AsyncListModel, RowsIntoAnEmptyListArriveAsOneInsertion) {
  AsyncListModel model({QStringLiteral("id"), QStringLiteral("title")});
  model.setRowKey(QStringLiteral("id"));
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QList<QVariantMap> rows;
  for (int id = 1; id <= 500; ++id) rows.append({{QStringLiteral("id"), id}, {QStringLiteral("title"), QString::number(id)}});

  for (int round = 0; round < 2; ++round) {
    inserts.clear();
    model.setRows(rows);
    ASSERT_EQ(inserts.size(), 1) << "round " << round;
    EXPECT_EQ(inserts.first().at(1).toInt(), 0);
    EXPECT_EQ(inserts.first().at(2).toInt(), 499);
    EXPECT_EQ(model.rows(), rows);
    EXPECT_FALSE(model.loading());
    model.setRows({});
    EXPECT_EQ(model.count(), 0);
  }
  EXPECT_EQ(resets.size(), 0);
}

// A page's view model whose operation fails after a wait.
class FailingPageViewModel : public ScreenViewModel {
 public:
  FailingPageViewModel(rx::ProviderContainer& container, Gate& gate) : ScreenViewModel(container), gate_(gate) {}
  void save() { runFlow(failLater(gate_)); }

 private:
  static QCoro::Task<void> failLater(Gate& gate) {
    co_await gate;
    throw AppError(QStringLiteral("Save failed: disk full"));
  }
  Gate& gate_;
};

class ScreenViewModelTest : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingSnackPort> snacks_ = std::make_shared<RecordingSnackPort>();
  rx::ProviderContainer container_{{
      preferenceStoreProvider.overrideWithValue(std::make_shared<InMemoryPreferenceStore>()),
      screenPortsProvider.overrideWithValue(ScreenPorts{std::make_shared<RecordingNavPort>(), snacks_,
                                                        std::make_shared<ScriptedDialogPort>()}),
  }};
};

TEST_F(ScreenViewModelTest, AFailedFlowIsASnackWhileThePageIsShown) {
  LogCapture log;
  Gate first;
  Gate second;
  auto shown = std::make_unique<FailingPageViewModel>(container_, first);
  auto closed = std::make_unique<FailingPageViewModel>(container_, second);
  const std::shared_ptr<ViewContext> closedContext = closed->context();
  shown->save();
  closed->save();
  closed.reset();
  EXPECT_FALSE(closedContext->mounted());
  EXPECT_TRUE(shown->context()->mounted());

  first.open();
  second.open();
  EXPECT_EQ(snacks_->texts(), QStringList{QStringLiteral("Save failed: disk full")});
  EXPECT_EQ(snacks_->shown().at(0).style, SnackStyle::plain);
  EXPECT_EQ(log.warnings().filter(QStringLiteral("[screen]")).size(), 2);
}

TEST(ScreenViewModelQml, CreatedBeforeTheContainerItFailsWithAClearMessage) {
  ASSERT_EQ(rx::ProviderContainer::root(), nullptr);
  LogCapture log;
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport Tallowin\nItem { property AppShellViewModel vm: AppShellViewModel {} }\n",
                    QUrl(QStringLiteral("qrc:/screen_ports_test/Early.qml")));
  std::unique_ptr<QObject> page(component.create());
  ASSERT_NE(page, nullptr) << component.errorString().toStdString();
  QCoreApplication::processEvents();
  auto* viewModel = page->property("vm").value<QObject*>();
  ASSERT_NE(viewModel, nullptr);
  EXPECT_TRUE(viewModel->property("setupError").toString().contains(QStringLiteral("AppShellViewModel")));
  EXPECT_EQ(log.lines().filter(QStringLiteral("AppShellViewModel was created before the application's provider container")).size(), 1)
      << log.lines().join('\n').toStdString();
}

}  // namespace
