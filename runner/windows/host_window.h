#pragma once

#include "engine_embedding.h"
#include "win32_window.h"

#include <memory>

// The application's top-level window: starts the UI engine on the project when the window is created,
// registers the native plug-ins, puts the engine's view in the client area and shows the window once the
// engine has drawn its first frame.
class HostWindow : public Win32Window {
 public:
  explicit HostWindow(const EngineProject& project);
  ~HostWindow() override;

 protected:
  bool OnCreate() override;
  void OnDestroy() override;
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;

 private:
  EngineProject project_;
  // Owned; releasing it shuts the engine down. Absent before OnCreate and after OnDestroy.
  std::unique_ptr<ViewController> view_controller_;
};
