#pragma once

#include <QString>

#include <functional>

// How long a snack bar stays.
enum class SnackDuration {
  standard,   // 4 s
  brief,      // 1 s (quick confirmations while recording)
  untilDismissed,
};

enum class SnackStyle {
  plain,
  error,  // red, for failures shown in place of a plain snack
};

// One snack bar: its text (ready for display) and an optional action button.
struct SnackRequest {
  QString text;
  SnackDuration duration = SnackDuration::standard;
  SnackStyle style = SnackStyle::plain;
  QString actionLabel;             // empty: no action button
  std::function<void()> onAction;  // runs when the action is tapped
  // The location the action opens (a route such as "/me/ai-settings"); the snack leaves as soon as the
  // window shows that page, however the student got there. Empty: none.
  QString pointsTo;
};

// Snack bars at the bottom of the window. A new snack replaces the one shown.
class SnackPort {
 public:
  virtual ~SnackPort() = default;

  virtual void show(SnackRequest request) = 0;
  // Takes away the snack shown last when it is still shown and says `text` (a notice that no longer
  // holds); nothing otherwise.
  virtual void withdraw(const QString& text) = 0;
  // A plain snack of the standard time.
  void showText(const QString& text) { show(SnackRequest{.text = text}); }
};

// The time a snack of that duration stays, in milliseconds; 0 for one that stays until dismissed.
constexpr int snackDurationMs(SnackDuration duration) {
  switch (duration) {
    case SnackDuration::standard:
      return 4000;
    case SnackDuration::brief:
      return 1000;
    case SnackDuration::untilDismissed:
      return 0;
  }
  return 4000;
}

// The time a snack with `text` stays on screen, in milliseconds; 0 for one that stays until dismissed.
// A timed snack stays at least its duration's time, and as long as its text takes to read: 60 ms a
// character (about 16 a second), 150 ms a character of Chinese, Japanese or Korean script (about 6 a
// second), at most 15 s. One with an action button stays at least 10 s, time to read it, decide and
// reach the button.
int snackDisplayMs(SnackDuration duration, const QString& text, bool hasAction = false);
