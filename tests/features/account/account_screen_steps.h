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

// Types ASCII text into the window's focused item, one key at a time.
inline void keys(test_support::ScreenHarness& screen, const QString& text) {
  for (const QChar c : text) QTest::keyClick(&screen.window(), c.toLatin1());
}

}  // namespace account_screen
