/*
 * Forwards navigation to the router and adds results on top of it. `pushForResult` records the new
 * page's place in the stack and waits; `pop` leaves the result with the waiter at the top; the
 * router's page change then wakes the flows whose page is gone.
 */
#include "shared/ports/router_nav_port.h"

#include <QCoroSignal>

// One page pushed for a result: where it stands, what it popped with, and the signal that wakes the
// flow waiting for it.
class NavResultWaiter : public QObject {
  Q_OBJECT

 public:
  // The stack size just after the push, so the page sits at index depth - 1.
  qsizetype depth = 0;
  RoutePage page;
  std::optional<QVariant> result;
  bool left = false;

 signals:
  void pageLeft();
};

RouterNavPort::RouterNavPort(std::shared_ptr<AppRouter> router) : router_(std::move(router)) {
  connection_ = QObject::connect(router_.get(), &AppRouter::pagesChanged, router_.get(), [this] { pagesChanged(); });
}

RouterNavPort::~RouterNavPort() {
  // The lambda captures `this`, and the shared router may outlive the port.
  QObject::disconnect(connection_);
  // Flows still waiting end with nothing rather than never.
  for (const auto& waiter : std::exchange(waiters_, {})) {
    waiter->left = true;
    emit waiter->pageLeft();
  }
}

void RouterNavPort::go(const QString& location) { router_->go(location); }

void RouterNavPort::push(const QString& location, const QVariant& extra) { router_->push(location, extra); }

QCoro::Task<std::optional<QVariant>> RouterNavPort::pushForResult(QString location, QVariant extra) {
  auto waiter = std::make_shared<NavResultWaiter>();
  router_->push(location, extra);
  waiter->depth = router_->pages().size();
  waiter->page = router_->pages().last();
  waiters_.push_back(waiter);
  co_await qCoro(waiter.get(), &NavResultWaiter::pageLeft);
  co_return waiter->result;
}

void RouterNavPort::pushReplacement(const QString& location, const QVariant& extra) {
  router_->pushReplacement(location, extra);
}

void RouterNavPort::pop(const QVariant& result) {
  const qsizetype depth = router_->pages().size();
  // Stored before the router pops, because the page change wakes the flow that reads it. With
  // three pages, only a waiter of depth 3 gets it.
  if (result.isValid()) {
    for (const auto& waiter : waiters_) {
      if (waiter->depth == depth) waiter->result = result;
    }
  }
  router_->pop();
}

bool RouterNavPort::canPop() const { return router_->canPop(); }

void RouterNavPort::pagesChanged() {
  const QList<RoutePage>& pages = router_->pages();
  std::vector<std::shared_ptr<NavResultWaiter>> left;
  std::erase_if(waiters_, [&](const std::shared_ptr<NavResultWaiter>& waiter) {
    // The size test comes first to keep the index in range. For depth 3, a stack of two or another
    // page at index 2 means gone; a fourth page on top does not.
    const bool gone = pages.size() < waiter->depth || pages.at(waiter->depth - 1) != waiter->page;
    if (gone) left.push_back(waiter);
    return gone;
  });
  // Woken only after the list is updated, since a resumed flow may navigate and enter this method
  // again.
  for (const auto& waiter : left) {
    waiter->left = true;
    emit waiter->pageLeft();
  }
}

#include "router_nav_port.moc"
