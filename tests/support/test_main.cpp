// Test entry: creates the Qt application object every test may rely on. The platform comes from the
// environment (./test.sh runs the tests under Xvfb with xcb); without a display it falls back to the
// offscreen platform so a quick local run still works.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <csignal>
#include <cstdlib>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) {
    return RUN_ALL_TESTS();
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  } else if (qgetenv("QT_QPA_PLATFORM") == "xcb") {
    // The private X server very rarely refuses one connection among the hundreds a run makes; nothing
    // in this process needs X itself, so such a process goes on offscreen instead of aborting. The
    // programs that tests start keep xcb.
    qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
  }
  // A write to a connection the other side already closed (the private X server or sound server under
  // load, a loopback peer a test drops) must fail that write, not kill the whole test process.
  std::signal(SIGPIPE, SIG_IGN);
  QGuiApplication application(argc, argv);
  // Every test process shares one X server, and nothing moves its real pointer, which rests where the
  // server put it: in the middle of the screen, inside any test window laid at the top left. A window
  // another process maps over or takes off that point sends this process's window a real leave or
  // enter, which drops the hover a test gave with synthesized moves. The pointer is parked in the
  // screen's far corner, outside every test window, so such crossings do not happen.
  if (QGuiApplication::platformName() == QLatin1String("xcb") && QGuiApplication::primaryScreen() != nullptr) {
    QScreen* screen = QGuiApplication::primaryScreen();
    QCursor::setPos(screen, screen->geometry().bottomRight());
  }
  return RUN_ALL_TESTS();
}
