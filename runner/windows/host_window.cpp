#include "host_window.h"

#include "plugin_registration.h"

HostWindow::HostWindow(const EngineProject& project) : project_(project) {}

HostWindow::~HostWindow() { view_controller_.reset(); }

bool HostWindow::OnCreate() {
  if (!Win32Window::OnCreate()) return false;

  const RECT frame = ClientArea();
  // The new controller replaces, and so releases, any earlier one.
  view_controller_ = createViewController(frame.right - frame.left, frame.bottom - frame.top, project_);
  if (view_controller_ == nullptr || view_controller_->engine() == nullptr || view_controller_->view() == nullptr) {
    return false;
  }
  registerPlugins(*view_controller_->engine());
  EmbedChild(view_controller_->view()->nativeWindow());

  // The window stays hidden until the engine has drawn its first frame, so it never shows empty.
  view_controller_->engine()->setNextFrameCallback([this] { Show(); });
  view_controller_->forceRedraw();
  return true;
}

void HostWindow::OnDestroy() { view_controller_.reset(); }

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (view_controller_ != nullptr) {
    // The engine sees the top-level window's messages first (e.g. for its own DPI and focus handling).
    if (const std::optional<LRESULT> result =
            view_controller_->handleTopLevelWindowProc(window, message, wparam, lparam)) {
      return *result;
    }
  }
  if (message == WM_FONTCHANGE && view_controller_ != nullptr && view_controller_->engine() != nullptr) {
    view_controller_->engine()->reloadSystemFonts();
  }
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}
