// The root view's picker host answers every request of the window's file picker, also where no dialog
// can be built, and cancels an open request when its view goes away.

#include "platform/file_picker/file_picker_bridge.h"
#include "platform/file_picker/qml_file_picker.h"

#include "support/await.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

using test_support::awaitTask;

TEST(FilePickerHost, AnswersEveryRequestAndCancelsWhenItsViewGoes) {
  QQuickWindow window;
  window.resize(400, 300);
  window.show();
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport Tallowin\nFilePickerHost { width: 400; height: 300 }\n",
                    QUrl(QStringLiteral("qrc:/file_picker_test/Host.qml")));
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  std::unique_ptr<QObject> object(component.create());
  ASSERT_NE(object, nullptr) << component.errorString().toStdString();
  auto* host = qobject_cast<QQuickItem*>(object.get());
  ASSERT_NE(host, nullptr);
  host->setParentItem(window.contentItem());
  EXPECT_TRUE(FilePickerBridge::instance().hasHost());

  QmlFilePicker picker;
  QCoro::Task<QList<PickedFile>> pick = picker.pickFiles(FilePickRequest{{"md"}, true, false});
  // With a dialog the request stays open while it is shown; without one it was cancelled at once.
  EXPECT_EQ(host->property("pendingRequest").toInt() != 0, FilePickerBridge::dialogAvailable());
  object.reset();
  EXPECT_TRUE(awaitTask(std::move(pick)).isEmpty());
  EXPECT_FALSE(FilePickerBridge::instance().hasHost());
}
