#pragma once

class AppRouter;
class PenwickApp;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class QString;

// Creates the root view inside `window`'s content item, rendering `router`'s pages in the light theme,
// mirrored for a right-to-left interface language when `app` says so.
// Returns null (after logging the QML errors) when the view cannot be created.
QQuickItem* createRootView(QQmlEngine& engine, QQuickWindow& window, AppRouter& router,
                           PenwickApp* app = nullptr);

// Shows one line of text in the middle of `window`, in place of the application (for a copy that must
// not start). Returns null when the view cannot be created.
QQuickItem* createNoticeView(QQmlEngine& engine, QQuickWindow& window, const QString& text);
