#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

// Calls back once after the next frame of a window, on the UI thread, and never after it has gone.
//
//   NextFrame { id: nextFrame; window: page.Window.window; onFrame: page.afterFrame() }
//   ... nextFrame.request()
//
// The window announces a frame from its render thread. A QML function connected to `frameSwapped`
// itself is called through an event queued on the window, so a call already on its way still runs when
// the object that asked for it has been destroyed meanwhile (a page popped right after a new line), and
// the compiled QML of that object then reads a context that is gone. This object is the context of its
// connection instead: when it goes, with the item that holds it, the connection and any call on its way
// go with it. A request while one is pending is the same request; a window not shown yet calls back after
// its first frame; without a window the call comes in the next turn of the event loop. The request also asks the window for a frame: what changed may
// show nothing on screen, and no frame would come.
class NextFrame : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
  Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)

 public:
  explicit NextFrame(QObject* parent = nullptr) : QObject(parent) {}

  QQuickWindow* window() const { return window_; }
  void setWindow(QQuickWindow* window);
  bool pending() const { return pending_; }

  Q_INVOKABLE void request();
  // Drops a pending request: no `frame` comes for it.
  Q_INVOKABLE void cancel();

 signals:
  void frame();
  void windowChanged();
  void pendingChanged();

 private:
  void setPending(bool pending);

  QPointer<QQuickWindow> window_;
  QMetaObject::Connection connection_;
  bool pending_ = false;
  quint64 ticket_ = 0;
};
