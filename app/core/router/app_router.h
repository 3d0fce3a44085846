#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

// One page of the navigation stack: which screen, with which arguments, at which location.
struct RoutePage {
  QString pageName;       // the screen's page class, e.g. "LectureDetailPage"
  QVariantMap arguments;  // the route's arguments; an absent optional value has no key
  QString location;       // the location after redirects, e.g. "/lectures/7?play=1"
  bool inShell = false;   // a tab page shown inside the app shell

  QVariantMap toVariantMap() const;
  friend bool operator==(const RoutePage&, const RoutePage&) = default;
};

// The application's URL router: the shell route with the four tabs, the full-screen routes above it,
// the top-level redirect for shared-file locations and the fallback to "/lectures" for anything
// unknown. It keeps the page stack that the root view's StackView renders.
class AppRouter : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The router is created by the application")

  Q_PROPERTY(QVariantList pages READ pagesForQml NOTIFY pagesChanged)
  Q_PROPERTY(QString location READ location NOTIFY pagesChanged)
  Q_PROPERTY(bool canPop READ canPop NOTIFY pagesChanged)

 public:
  // Receives the path of a shared file to remember for import. Called one event-loop turn after the
  // routing step that saw the location, never from inside it.
  using SharedFileSink = std::function<void(const QString& path)>;

  explicit AppRouter(const QString& initialLocation = QStringLiteral("/"), SharedFileSink sharedFileSink = {},
                     QObject* parent = nullptr);

  // Resolves a location to its page (redirects applied) without navigating. A shared-file location is
  // handed to the sink as during navigation.
  RoutePage resolve(const QString& location, const QVariant& extra = {});

  Q_INVOKABLE void go(const QString& location, const QVariant& extra = {});
  Q_INVOKABLE void push(const QString& location, const QVariant& extra = {});
  Q_INVOKABLE void pushReplacement(const QString& location, const QVariant& extra = {});
  // Removes the top page. With a single page there is nothing to pop: the router goes to "/" instead.
  Q_INVOKABLE void pop();
  bool canPop() const { return pages_.size() > 1; }

  const QList<RoutePage>& pages() const { return pages_; }
  // The location the router started from, before redirects (a shared file it started with was stashed).
  const QString& initialLocation() const { return initialLocation_; }
  QString location() const { return pages_.isEmpty() ? QString() : pages_.last().location; }

 signals:
  void pagesChanged();

 private:
  QVariantList pagesForQml() const;
  void stashSharedFile(const QString& uri);

  SharedFileSink sharedFileSink_;
  QString initialLocation_;
  QList<RoutePage> pages_;
};
