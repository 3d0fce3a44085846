#pragma once

// What the account screens' tests do with a rendered window: wait, find a shown item, click it (after
// the next frame, through test_support::clickItem), type ASCII keys, read an item's text.

#include "support/await.h"
#include "support/quick_find.h"
#include "support/screen_harness.h"
#include "support/screen_input.h"

#include <QQuickItem>
#include <QTest>

#include <chrono>

namespace account_screen {

// Lets animations and pending work run for `time`.
inline void settle(std::chrono::milliseconds time = std::chrono::milliseconds(250)) {
  test_support::waitUntil([] { return false; }, time);
}

inline QQuickItem* find(test_support::ScreenHarness& screen, const QString& name) {
  return test_support::findInScene(screen.window(), name);
}

// The item of that name once it is shown with a width; null when it does not show.
inline QQuickItem* shown(test_support::ScreenHarness& screen, const QString& name) {
  QQuickItem* item = nullptr;
  test_support::waitUntil([&] {
    item = find(screen, name);
    return item != nullptr && item->isVisible() && item->width() > 0;
  });
  return item != nullptr && item->isVisible() ? item : nullptr;
}

// A left click in the middle of `item`, where it is drawn after the next frame.
inline void click(test_support::ScreenHarness& screen, QQuickItem* item) {
  test_support::clickItem(screen.window(), item);
}

// Types ASCII text into the window's focused item, one key at a time.
inline void keys(test_support::ScreenHarness& screen, const QString& text) {
  for (const QChar c : text) QTest::keyClick(&screen.window(), c.toLatin1());
}

inline QString textOf(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }

}  // namespace account_screen
