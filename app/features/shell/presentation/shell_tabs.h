#pragma once

#include <QString>

#include <array>

// The four tabs of the app shell, in the navigation bar's order.
namespace shell_tabs {

struct Tab {
  const char* path;
  const char* pageName;  // the router's page class of the tab route
  const char* icon;      // Material icon name; outlined when not selected, filled when selected
};

inline constexpr std::array<Tab, 4> kTabs{{
    {"/", "TodayPage", "home"},
    {"/lectures", "LecturesPage", "school"},
    {"/review", "ReviewPage", "quiz"},
    {"/me", "LearnerPage", "person"},
}};

// The selected tab for a location path: the last tab whose path starts the location, tested from Me
// back to Classes; Today otherwise ("/" starts every path, so it is never tested).
int tabIndexFor(const QString& path);

}  // namespace shell_tabs
