// The clipboard adaptor on the test X server, and the URL launcher through Qt's URL handlers (so no
// browser starts): only http and https reach the system.

#include "platform/clipboard/qt_clipboard.h"
#include "platform/launcher/desktop_url_launcher.h"
#include "support/await.h"
#include "support/environment_lock.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QObject>

#include <gtest/gtest.h>

using test_support::awaitTask;

namespace {

// Tests two desktop adaptors against Qt's own services. Text set through QtClipboard is read back
// from the application's clipboard. For the launcher, a fixture registers a recorder as Qt's
// handler for several schemes, so each case can compare the returned result with the addresses
// that were really handed over.
TEST(QtClipboard, PutsTheTextOnTheSystemClipboard) {
  test_support::EnvironmentLock clipboardLock(QStringLiteral("clipboard"));
  QtClipboard clipboard;
  for (const QString& text : {QStringLiteral("first"), QStringLiteral("## Key points\n1. Ünïcode ✓")}) {
    awaitTask(clipboard.setText(text));
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), text);
  }
}

// Takes the addresses Qt hands to a URL handler.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  // Qt calls this slot by the name given to setUrlHandler, so renaming it means changing that
  // string too.
  void open(const QUrl& url) { urls.append(url); }
};

class DesktopUrlLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Schemes the launcher must refuse are registered as well, so a wrongly forwarded address
    // lands in the recorder and not in a real program.
    for (const char* scheme : kSchemes) QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder_, "open");
  }
  void TearDown() override {
    // Handlers are process-wide, while recorder_ lives for one test.
    for (const char* scheme : kSchemes) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }

  static constexpr const char* kSchemes[] = {"http", "https", "file", "mailto", "javascript", "ftp"};
  UrlRecorder recorder_;
  DesktopUrlLauncher launcher_;
};

TEST_F(DesktopUrlLauncherTest, OpensOnlyWebAddresses) {
  struct Case {
    const char* url;
    bool opened;
  };
  const Case cases[] = {
      {"https://chatgpt.com/?q=a%20b", true}, {"http://127.0.0.1:8080/x", true}, {"HTTPS://Example.org/", true},
      {"file:///etc/passwd", false},          {"mailto:a@example.org", false},  {"javascript:alert(1)", false},
      {"ftp://example.org/", false},          {"https:///nohost", false},       {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // One recorder serves all cases, so earlier addresses must go first.
    recorder_.urls.clear();
    const QUrl url(QString::fromLatin1(c.url));
    EXPECT_EQ(awaitTask(launcher_.launch(url)), c.opened);
    // Comparing the whole list also catches an address that was opened twice.
    EXPECT_EQ(recorder_.urls, c.opened ? QList<QUrl>{url} : QList<QUrl>{});
  }
}

}  // namespace

#include "clipboard_and_launcher_test.moc"
