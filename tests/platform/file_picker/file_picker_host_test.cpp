// The root view's picker host answers every request of the window's file picker, also where no dialog
// can be built, and cancels an open request when its view goes away; the dialog it shows starts in the
// home folder and lists only the files of the request's types.

#include "platform/file_picker/file_picker_bridge.h"
#include "platform/file_picker/qml_file_picker.h"

#include "support/await.h"
#include "support/qt_printers.h"
#include "support/quick_find.h"
#include "support/screen_harness.h"
#include "support/screen_input.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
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

// The item below `root` that shows `text`.
static const QQuickItem* textItem(const QQuickItem* root, const QString& text) {
  if (root->property("text").toString() == text) return root;
  for (const QQuickItem* child : root->childItems()) {
    if (const QQuickItem* found = textItem(child, text)) return found;
  }
  return nullptr;
}

// The dialog in the test environment: Xvfb without a desktop session (XDG_CURRENT_DESKTOP unset), so
// Qt's generic platform theme offers no native dialog and Qt Quick's own file dialog is shown. It opens in
// the home folder with the request's type filter applied (only audio files listed; other files hidden),
// one file or several as the request allows; the chosen file comes back.
TEST(FilePickerHost, TheDialogStartsAtHomeWithTheTypeFilterApplied) {
  if (!test_support::ScreenHarness::canRender()) GTEST_SKIP() << test_support::ScreenHarness::skipReason().toStdString();
  if (!FilePickerBridge::dialogAvailable()) GTEST_SKIP() << "Qt Quick's file dialog needs Qt.labs.folderlistmodel";
  test_support::ScreenHarness screen(QStringLiteral("en"));
  ASSERT_NE(screen.showRootView(), nullptr);
  QObject* dialog = nullptr;
  for (QObject* object : screen.window().findChildren<QObject*>()) {
    if (object->objectName() == QLatin1String("filePickerDialog")) dialog = object;
  }
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(QDir::homePath()));

  const QString folder = screen.tempPath(QStringLiteral("picked"));
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const char* name : {"lecture.wav", "notes.md", "slides.pdf", "run.sh", "TALK.MP3", "week 2.txt"}) {
    QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  QmlFilePicker picker;
  const struct {
    const char* name;
    FilePickRequest request;
    QString filter;
    QStringList globs;
    QString first;  // the first file listed, which is chosen
  } cases[] = {
      {"one audio file", {{"wav", "mp3"}, false, false, QStringLiteral("Audio files")},
       QStringLiteral("Audio files (*.wav *.WAV *.mp3 *.MP3)"), {"*.wav", "*.WAV", "*.mp3", "*.MP3"},
       QStringLiteral("lecture.wav")},
      {"several materials, the filter changed", {{"md", "txt"}, true, false, QStringLiteral("Materials")},
       QStringLiteral("Materials (*.md *.MD *.txt *.TXT)"), {"*.md", "*.MD", "*.txt", "*.TXT"},
       QStringLiteral("notes.md")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QCoro::Task<QList<PickedFile>> pick = picker.pickFiles(c.request);
    ASSERT_TRUE(test_support::waitUntil([&] { return dialog->property("visible").toBool(); }));
    EXPECT_EQ(dialog->property("nameFilters").toStringList(), QStringList{c.filter});
    EXPECT_EQ(dialog->property("fileMode").toInt(), c.request.allowMultiple ? 1 /* OpenFiles */ : 0 /* OpenFile */);
    const auto* filter = dialog->property("selectedNameFilter").value<QObject*>();
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->property("globs").toStringList(), c.globs);

    // The listing of a folder with other files shows the files of the request's types only.
    dialog->setProperty("currentFolder", QUrl::fromLocalFile(folder));
    QQuickItem* list = nullptr;
    ASSERT_TRUE(test_support::waitUntil([&] {
      list = test_support::findInScene(screen.window(), QStringLiteral("fileDialogListView"));
      return list != nullptr && list->property("count").toInt() == 2;
    })) << "listed: " << (list != nullptr ? list->property("count").toInt() : -1);
    // The list makes its rows in its next layout pass, after its count changed.
    QQuickItem* first = nullptr;
    ASSERT_TRUE(test_support::waitUntil([&] {
      first = test_support::findInScene(screen.window(), QStringLiteral("fileDialogDelegate0"));
      return first != nullptr;
    }));
    test_support::clickItem(screen.window(), first);
    // The chosen row reads in dark text (Qt's default draws it white on a pale tint).
    ASSERT_TRUE(first->property("highlighted").toBool());
    const QQuickItem* name = textItem(first, c.first);
    ASSERT_NE(name, nullptr);
    EXPECT_LT(name->property("color").value<QColor>().lightnessF(), 0.3);
    screen.screenshot(QStringLiteral("file-dialog-") + QString::fromLatin1(c.request.allowMultiple ? "several" : "one"));
    QMetaObject::invokeMethod(dialog, "accept");
    const QList<PickedFile> picked = awaitTask(std::move(pick));
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0].path, QDir(folder).filePath(c.first));
  }
}
