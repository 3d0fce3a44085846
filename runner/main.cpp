#include "host_window.h"

#include <QGuiApplication>
#include <QQuickWindow>

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("Tallowin"));
  QGuiApplication::setDesktopFileName(QStringLiteral("penwick"));

  QQuickWindow window;
  const int startCode = startHostWindow(application, window, QCoreApplication::applicationDirPath());
  if (startCode != 0) {
    return startCode;
  }
  // Closing the window quits the application (last window closed), which ends the program with 0.
  return QGuiApplication::exec();
}
