// The window's file picker adaptor: requests go out through the bridge, the host's answer comes back as
// picked files; without a host the request ends at once with no file.

#include "platform/file_picker/qml_file_picker.h"
#include "platform/file_picker/file_picker_bridge.h"

#include "support/await.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>
#include <QUrl>

using test_support::awaitTask;

namespace {

// A stand-in for the root view's picker host: answers every request on the next turn of the event loop.
class ScriptedHost {
 public:
  explicit ScriptedHost(std::optional<QList<QUrl>> answer) {
    FilePickerBridge& bridge = FilePickerBridge::instance();
    connection_ = QObject::connect(&bridge, &FilePickerBridge::openRequested, &bridge,
                                   [this, answer](int id, const QStringList& filters, bool multiple) {
                                     filters_ = filters;
                                     multiple_ = multiple;
                                     QTimer::singleShot(0, [id, answer] {
                                       FilePickerBridge& bridge = FilePickerBridge::instance();
                                       if (answer) {
                                         bridge.choose(id, *answer);
                                         bridge.cancel(id);  // a second answer is ignored
                                       } else {
                                         bridge.cancel(id);
                                       }
                                     });
                                   });
  }
  ~ScriptedHost() { QObject::disconnect(connection_); }

  QStringList filters_;
  bool multiple_ = false;

 private:
  QMetaObject::Connection connection_;
};

TEST(QmlFilePicker, WithoutAHostNothingIsPicked) {
  QmlFilePicker picker;
  EXPECT_TRUE(awaitTask(picker.pickFiles(FilePickRequest{{"md"}, true, false})).isEmpty());
}

TEST(QmlFilePicker, TheHostsAnswerBecomesPickedFiles) {
  const QList<QUrl> chosen{QUrl::fromLocalFile("/home/me/Week 1.md"), QUrl("https://example.invalid/remote.md"),
                           QUrl::fromLocalFile("/home/me/b.pdf")};
  struct Case {
    const char* label;
    std::optional<QList<QUrl>> answer;
    bool multiple;
    QList<PickedFile> picked;
  };
  const QList<Case> cases = {
      {"several",
       chosen,
       true,
       {PickedFile{"Week 1.md", "/home/me/Week 1.md", std::nullopt},
        PickedFile{"b.pdf", "/home/me/b.pdf", std::nullopt}}},
      {"one asked for", chosen, false, {PickedFile{"Week 1.md", "/home/me/Week 1.md", std::nullopt}}},
      {"cancelled", std::nullopt, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScriptedHost host(c.answer);
    QmlFilePicker picker;
    const FilePickRequest request{{"md", "pdf"}, c.multiple, true, QStringLiteral("Materials")};
    EXPECT_EQ(awaitTask(picker.pickFiles(request)), c.picked);
    EXPECT_EQ(host.filters_, QStringList{"Materials (*.md *.MD *.pdf *.PDF)"});
    EXPECT_EQ(host.multiple_, c.multiple);
  }
}

// Every filter carries a name before its patterns in parentheses: Qt's dialogs read the patterns only there.
TEST(QmlFilePicker, NameFilterOffersEveryFileWithoutExtensions) {
  EXPECT_TRUE(QmlFilePicker::nameFiltersFor({}, QStringLiteral("Audio files")).isEmpty());
  EXPECT_EQ(QmlFilePicker::nameFiltersFor({"docx"}, QString()), QStringList{"*.docx *.DOCX (*.docx *.DOCX)"});
  EXPECT_EQ(QmlFilePicker::nameFiltersFor({"wav", "mp3"}, QStringLiteral("Audio files")),
            QStringList{"Audio files (*.wav *.WAV *.mp3 *.MP3)"});
  EXPECT_EQ(QmlFilePicker::nameFiltersFor({"md"}, QStringLiteral("Notes (text)")), QStringList{"Notes text (*.md *.MD)"});
}

}  // namespace
