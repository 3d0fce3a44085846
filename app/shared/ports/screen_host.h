#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// Where the screen ports meet the QML side: the ports ask (a dialog, a snack bar), the window's
// `DialogHost` and `SnackHost` show what was asked and answer here. It holds no screen state; one per
// process, the same instance for C++ and every QML engine.
class ScreenHost : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  static ScreenHost& instance();
  // QML's way to the same instance (which QML never deletes).
  static ScreenHost* create(QQmlEngine*, QJSEngine*);

  // A fresh id for a dialog request, taken before the request goes out so that the asker can listen for
  // its answer first.
  int newDialogId() { return nextId_++; }
  // Asks for a dialog of `kind` ("confirm", "textInput", "message", "sheet", "dialog", "busy"); the
  // answer comes as `dialogAnswered` with the same id.
  void requestDialog(int id, const QString& kind, const QVariantMap& request);
  void closeDialog(int id);
  // Asks for a snack bar; the returned id comes back with `snackActionTapped`.
  int requestSnack(const QVariantMap& snack);
  // Takes the snack bar with that id away when it is still shown.
  void dismissSnack(int id);

  // From QML: the dialog with that id closed with `value`; an undefined value means no answer.
  Q_INVOKABLE void answerDialog(int id, const QVariant& value);
  Q_INVOKABLE void tapSnackAction(int id);

 signals:
  void dialogRequested(int id, const QString& kind, const QVariantMap& request);
  void dialogCloseRequested(int id);
  // `answered` is false when the dialog closed without an answer.
  void dialogAnswered(int id, const QVariant& value, bool answered);
  void snackRequested(int id, const QVariantMap& snack);
  void snackDismissRequested(int id);
  void snackActionTapped(int id);

 private:
  explicit ScreenHost(QObject* parent = nullptr) : QObject(parent) {}

  int nextId_ = 1;
};
