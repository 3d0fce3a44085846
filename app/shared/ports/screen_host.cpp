#include "shared/ports/screen_host.h"

#include <QJSEngine>

ScreenHost& ScreenHost::instance() {
  // Never destroyed: QML engines may still hold it while the process ends.
  static auto* host = new ScreenHost();
  return *host;
}

ScreenHost* ScreenHost::create(QQmlEngine*, QJSEngine*) {
  ScreenHost* host = &instance();
  QJSEngine::setObjectOwnership(host, QJSEngine::CppOwnership);
  return host;
}

void ScreenHost::requestDialog(int id, const QString& kind, const QVariantMap& request) {
  emit dialogRequested(id, kind, request);
}

void ScreenHost::closeDialog(int id) { emit dialogCloseRequested(id); }

int ScreenHost::requestSnack(const QVariantMap& snack) {
  const int id = nextId_++;
  emit snackRequested(id, snack);
  return id;
}

void ScreenHost::dismissSnack(int id) { emit snackDismissRequested(id); }

void ScreenHost::answerDialog(int id, const QVariant& value) {
  // QML's undefined and null both arrive as an invalid or null variant: the dialog gave no answer.
  const bool answered = value.isValid() && !value.isNull();
  emit dialogAnswered(id, value, answered);
}

void ScreenHost::tapSnackAction(int id) { emit snackActionTapped(id); }
