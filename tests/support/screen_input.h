#pragma once

// Mouse input on a shown QML scene, given the way a person gives it: at the place the item is drawn.

#include "support/await.h"
#include "support/environment_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace test_support {

// Waits (at most half a second, longer in a slower build) for the window to draw its next frame. A
// change made by the previous input (a chip that gains a check mark, a list that reloads, a row that
// grows) is laid out in the polish before that frame: positions read before it can be the old ones, and
// a click there misses.
// The window announces the frame from its render thread: the announcement is queued to this thread's
// event loop, which drops it once the wait is over. (A QSignalSpy would be called on the render thread
// itself, and Qt 6.4's spy writes its list there without a lock: one destroyed while a late frame wrote
// to it crashed the test process or threw std::bad_alloc.)
inline void waitForFrame(QQuickWindow& window) {
  if (!window.isExposed()) return;
  QEventLoop loop;
  QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  QTimer::singleShot(scaled(std::chrono::milliseconds(500)), &loop, &QEventLoop::quit);
  window.requestUpdate();
  loop.exec();
}

// The point at the fractions (fx, fy) of `item`'s size, in the window's coordinates.
inline QPoint pointOn(QQuickItem* item, qreal fx = 0.5, qreal fy = 0.5) {
  return item->mapToScene(QPointF(item->width() * fx, item->height() * fy)).toPoint();
}

// Waits (at most two seconds) until neither `item` nor any item that holds it has a layout pass still
// to run. Under load a frame can take longer than waitForFrame waits, and a row just made by a list or a
// column stands at its container's origin until the container's pass places it.
inline void waitForPlace(QQuickWindow& window, QQuickItem* item) {
  const QPointer<QQuickItem> guard(item);
  const auto pending = [&guard] {
    for (QQuickItem* it = guard.data(); it != nullptr; it = it->parentItem()) {
      if (QQuickTest::qIsPolishScheduled(it)) return true;
    }
    return false;
  };
  for (int turn = 0; turn < 20 && pending(); ++turn) waitForFrame(window);
}

// Waits (at most five seconds, longer in a slower build) until `item` stands still: laid out, and at the
// same place in the window on two frames in a row. A list that glides or springs back to its bounds moves
// what it holds without saying so (its `moving` stays false while it returns to its bounds), and under
// load it can move a row tens of pixels between reading the row's place and pressing there.
inline void waitForStill(QQuickWindow& window, QQuickItem* item) {
  const QPointer<QQuickItem> guard(item);
  const auto box = [&guard] {
    return guard.isNull() ? QRectF() : guard->mapRectToScene(QRectF(0, 0, guard->width(), guard->height()));
  };
  (void)QTest::qWaitFor(
      [&] {
        waitForPlace(window, guard.data());
        const QRectF before = box();
        waitForFrame(window);
        return guard.isNull() || (box() == before && !QQuickTest::qIsPolishScheduled(guard.data()));
      },
      int(scaled(std::chrono::milliseconds(5000)).count()));
}

// A left click on `item` at the fractions (fx, fy) of its size (its middle by default), once the item
// stands still (see waitForStill) and the point is still on it, with the pointer moved there first as a
// real one is (hover states, tool tips of the last item).
inline void clickItem(QQuickWindow& window, QQuickItem* item, qreal fx = 0.5, qreal fy = 0.5) {
  ASSERT_NE(item, nullptr) << "no item to click";
  const QPointer<QQuickItem> guard(item);
  waitForFrame(window);
  // Moving the pointer runs the event loop: should the item move meanwhile, it is waited for again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    waitForStill(window, item);
    ASSERT_FALSE(guard.isNull()) << "the item to click went while the window drew";
    const QPoint point = pointOn(item, fx, fy);
    QTest::mouseMove(&window, point);
    ASSERT_FALSE(guard.isNull()) << "the item to click went as the pointer came";
    if (pointOn(item, fx, fy) != point) continue;
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, point);
    return;
  }
  FAIL() << "the item to click did not stand still";
}

// The flickable that scrolls `view`: the view itself (a Flickable, a ListView), or a ScrollView's.
inline QQuickItem* flickableOf(QQuickItem* view) {
  if (view == nullptr || view->inherits("QQuickFlickable")) return view;
  auto* content = view->property("contentItem").value<QQuickItem*>();
  return content != nullptr && content->inherits("QQuickFlickable") ? content : nullptr;
}

// The range `contentY` of a flickable takes at rest: from its top to its end, as far as a wheel, a scroll
// bar or the keyboard scroll it. A position past it springs back, moving the content after it was read.
inline std::pair<qreal, qreal> scrollRange(const QQuickItem* flickable) {
  const qreal top = flickable->property("originY").toReal() - flickable->property("topMargin").toReal();
  const qreal end = flickable->property("originY").toReal() + flickable->property("contentHeight").toReal() +
                    flickable->property("bottomMargin").toReal() - flickable->height();
  return {top, std::max(top, end)};
}

// Sets the flickable's `contentY`, held within its range, and waits until what it holds is laid out.
inline void scrollFlickable(QQuickWindow& window, QQuickItem* flickable, qreal contentY) {
  const auto [top, end] = scrollRange(flickable);
  flickable->setProperty("contentY", std::clamp(contentY, top, end));
  QQuickTest::qWaitForPolish(flickable, int(scaled(std::chrono::milliseconds(2000)).count()));
  waitForFrame(window);
}

// Scrolls `view` (a Flickable, a ListView or a ScrollView) as a person would, within its bounds, so that
// `item` shows with `margin` above it where there is room (nothing moves when it shows whole already).
// A list that makes its rows as they come into view can grow as it scrolls: it is scrolled again while
// the item is not in view and the list still moves.
inline void scrollTo(QQuickWindow& window, QQuickItem* view, QQuickItem* item, qreal margin = 40) {
  QQuickItem* flickable = flickableOf(view);
  ASSERT_NE(flickable, nullptr) << "no list to scroll";
  ASSERT_NE(item, nullptr) << "no item to scroll to";
  const QPointer<QQuickItem> guard(item);
  waitForPlace(window, item);
  for (int turn = 0; turn < 5 && !guard.isNull(); ++turn) {
    const QPointF inView = item->mapToItem(flickable, QPointF(0, 0));
    if (inView.y() >= 0 && inView.y() + item->height() <= flickable->height()) return;
    const qreal before = flickable->property("contentY").toReal();
    scrollFlickable(window, flickable, before + inView.y() - margin);
    if (flickable->property("contentY").toReal() == before) return;
  }
}

// Scrolls `view` to its end (`toEnd`) or its top.
inline void scrollToEnd(QQuickWindow& window, QQuickItem* view, bool toEnd = true) {
  QQuickItem* flickable = flickableOf(view);
  ASSERT_NE(flickable, nullptr) << "no list to scroll";
  // A list that makes its rows as they come into view learns its full height on the way.
  for (int turn = 0; turn < 5; ++turn) {
    const qreal before = flickable->property("contentY").toReal();
    const auto [top, end] = scrollRange(flickable);
    scrollFlickable(window, flickable, toEnd ? end : top);
    if (flickable->property("contentY").toReal() == before) return;
  }
}

// A key held down as a keyboard holds it: its press, then `repeats` auto-repeats, each the pair of
// release and press (both marked as repeats) that X sends for one, the event loop running between them as
// the keyboard's repeat rate lets it; `delay` before the first repeat, as keyboards wait longer before it
// (long enough for what a press alone would start). The key stays down: QTest::keyRelease lets it go.
inline void pressAndRepeat(QQuickWindow& window, Qt::Key key, int repeats,
                           std::chrono::milliseconds delay = std::chrono::milliseconds(40)) {
  const QString text = key == Qt::Key_Space                              ? QStringLiteral(" ")
                       : key == Qt::Key_Return || key == Qt::Key_Enter ? QStringLiteral("\r")
                                                                         : QString();
  QTest::keyPress(&window, key);
  for (int repeat = 0; repeat < repeats; ++repeat) {
    QTest::qWait(repeat == 0 ? static_cast<int>(delay.count()) : 40);
    for (const QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
      QKeyEvent again(type, key, Qt::NoModifier, text, true);
      QCoreApplication::sendEvent(&window, &again);
    }
  }
  QTest::qWait(40);
}

// Makes `window` the active window (the one keyboard shortcuts and the location field of a file dialog
// answer) and keeps it so while this object lives. The display of the test environment has one keyboard
// focus for every test process on it: two tests that activate their windows at once would take it from
// each other, so the object holds a lock of the environment until it goes.
class ActiveWindow {
 public:
  explicit ActiveWindow(QQuickWindow& window) : lock_(QStringLiteral("active-window")) {
    // Asked again while it is not active: without a window manager X ignores a focus request stamped
    // earlier than the last focus change, and under load this process's last known time can be older
    // than another's change.
    for (int attempt = 0; attempt < 20 && !window.isActive(); ++attempt) {
      window.requestActivate();
      if (QTest::qWaitFor([&] { return window.isActive(); }, 500)) break;
    }
    active_ = window.isActive();
  }
  ActiveWindow(const ActiveWindow&) = delete;
  ActiveWindow& operator=(const ActiveWindow&) = delete;

  // Whether the window became active.
  bool active() const { return active_; }

 private:
  EnvironmentLock lock_;
  bool active_ = false;
};

}  // namespace test_support
