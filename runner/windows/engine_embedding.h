#pragma once

// What the Win32 host uses of the UI engine's Windows embedding. The host calls only these operations;
// the Windows build of the application supplies them, and the cross build's smoke program supplies a
// stand-in (runner/windows/smoke/).

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The engine's registrar for one plug-in. Opaque to the host: it only passes it on.
struct EnginePluginRegistrar;

// The application as the engine loads it: three paths, relative to the executable's folder, and the
// arguments handed to the application's entry point (UTF-8, one per command-line argument).
struct EngineProject {
  std::wstring assetsPath;
  std::wstring icuDataPath;
  std::wstring applicationPath;
  std::vector<std::string> entrypointArguments;
};

// The project on `folder`: "<folder>\assets", "<folder>\icudtl.dat" and "<folder>\app.so".
EngineProject makeEngineProject(const std::wstring& folder);

class Engine {
 public:
  virtual ~Engine() = default;
  // The registrar under which the plug-in called `pluginName` registers itself.
  virtual EnginePluginRegistrar* registrarForPlugin(const std::string& pluginName) = 0;
  virtual void reloadSystemFonts() = 0;
  // Calls `callback` once, after the next frame has been drawn.
  virtual void setNextFrameCallback(std::function<void()> callback) = 0;
};

class EngineView {
 public:
  virtual ~EngineView() = default;
  virtual HWND nativeWindow() const = 0;
};

// A running engine with its view. Releasing the controller shuts the engine down.
class ViewController {
 public:
  virtual ~ViewController() = default;
  // Either is missing when the engine could not be started.
  virtual Engine* engine() = 0;
  virtual EngineView* view() = 0;
  // Offers a message of the top-level window to the engine; a result means the engine handled it.
  virtual std::optional<LRESULT> handleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                          LPARAM lparam) = 0;
  virtual void forceRedraw() = 0;
};

// Starts the engine on `project` with a view of `width` x `height` pixels.
std::unique_ptr<ViewController> createViewController(int width, int height, const EngineProject& project);

// The DPI the engine renders at on `monitor`.
unsigned engineDpiForMonitor(HMONITOR monitor);

// Re-synchronises the engine's own output streams after the process's standard streams were redirected.
void engineResyncOutputStreams();
