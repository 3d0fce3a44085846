#include "stand_in_engine.h"

#include <shellscalingapi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {

constexpr wchar_t kViewClassName[] = L"TALLOWIN_STAND_IN_VIEW";
// The page background of the application's theme (0xF7F5F0).
constexpr COLORREF kPageBackground = RGB(0xF7, 0xF5, 0xF0);
// Posted by forceRedraw: the stand-in draws its frame from the message loop, as an engine draws on its
// own schedule, and only then reports the frame.
constexpr UINT kDrawFrameMessage = WM_APP + 1;
constexpr UINT_PTR kCloseRequestTimer = 1;

// TALLOWIN_SMOKE_FAIL_VIEW=1: the engine starts without a view, as when the engine cannot start.
// TALLOWIN_SMOKE_CLOSE_FILE=<path>: after the first frame, close the window once that file exists
// (without it, close at once); the test looks at the window in between.
std::wstring environmentValue(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value == nullptr ? std::wstring() : std::wstring(value);
}

std::string narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// The class of the host's top-level window, taken from the window at its first frame. At exit, after the
// host has destroyed its last window object, the class must be gone again.
wchar_t gHostWindowClass[256] = L"";

void reportHostWindowClassAtExit() {
  WNDCLASSEXW info{};
  info.cbSize = sizeof(info);
  const bool registered = GetClassInfoExW(GetModuleHandleW(nullptr), gHostWindowClass, &info) != 0;
  smokeReport("host window class registered at exit: " + std::to_string(registered));
}

void paintBackground(HDC context, const RECT& area) {
  HBRUSH brush = CreateSolidBrush(kPageBackground);
  FillRect(context, &area, brush);
  DeleteObject(brush);
}

}  // namespace

void smokeReport(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

class StandInEngine : public Engine {
 public:
  EnginePluginRegistrar* registrarForPlugin(const std::string& pluginName) override {
    registrars_.push_back(std::make_unique<EnginePluginRegistrar>(EnginePluginRegistrar{pluginName, this}));
    return registrars_.back().get();
  }
  void reloadSystemFonts() override {
    smokeReport("fonts reloaded, offered to the engine first: " + std::to_string(font_change_offered_));
  }
  void setNextFrameCallback(std::function<void()> callback) override { next_frame_ = std::move(callback); }

  // The host offered the engine a font-change message of the top-level window.
  void noteFontChangeOffered() { font_change_offered_ = true; }

  // A frame has been drawn: the one-shot callback runs once.
  void frameDrawn() {
    std::function<void()> callback = std::move(next_frame_);
    next_frame_ = nullptr;
    if (callback) callback();
  }

 private:
  std::vector<std::unique_ptr<EnginePluginRegistrar>> registrars_;
  std::function<void()> next_frame_;
  bool font_change_offered_ = false;
};

void recordPluginRegistration(EnginePluginRegistrar* registrar, const char* functionPlugin) {
  smokeReport("plugin: " + (registrar == nullptr ? std::string("(no registrar)") : registrar->pluginName) + " " +
              functionPlugin);
}

namespace {

class StandInView : public EngineView {
 public:
  StandInView(int width, int height, StandInEngine& engine, const EngineProject& project)
      : engine_(engine), project_(project) {
    static bool classRegistered = false;
    if (!classRegistered) {
      WNDCLASSW windowClass{};
      windowClass.lpfnWndProc = &StandInView::procedure;
      windowClass.hInstance = GetModuleHandleW(nullptr);
      windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      windowClass.lpszClassName = kViewClassName;
      RegisterClassW(&windowClass);
      classRegistered = true;
    }
    // A child of the message-only window until the host embeds it.
    window_ = CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, HWND_MESSAGE,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~StandInView() override {
    if (IsWindow(window_)) {
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      DestroyWindow(window_);
    }
  }

  HWND nativeWindow() const override { return window_; }
  void requestFrame() { PostMessageW(window_, kDrawFrameMessage, 0, 0); }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    auto* self = reinterpret_cast<StandInView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC context = BeginPaint(window, &paint);
        paintBackground(context, paint.rcPaint);
        EndPaint(window, &paint);
        return 0;
      }
      case kDrawFrameMessage:
        self->drawFrame();
        return 0;
      case WM_TIMER:
        if (wparam == kCloseRequestTimer) self->closeWhenRequested();
        return 0;
      default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
  }

  void drawFrame() {
    RECT area{};
    GetClientRect(window_, &area);
    HDC context = GetDC(window_);
    paintBackground(context, area);
    ReleaseDC(window_, context);
    if (first_frame_drawn_) return;
    first_frame_drawn_ = true;

    HWND root = GetAncestor(window_, GA_ROOT);
    const bool visibleBefore = root != nullptr && IsWindowVisible(root);
    engine_.frameDrawn();
    reportFirstFrame(root, visibleBefore);
    exerciseWindow(root);

    if (GetClassNameW(root, gHostWindowClass, 256) > 0) {
      WNDCLASSEXW info{};
      info.cbSize = sizeof(info);
      smokeReport("host window class registered: " +
                  std::to_string(GetClassInfoExW(GetModuleHandleW(nullptr), gHostWindowClass, &info) != 0));
      std::atexit(reportHostWindowClassAtExit);
    }

    if (environmentValue(L"TALLOWIN_SMOKE_CLOSE_FILE").empty()) {
      PostMessageW(root, WM_CLOSE, 0, 0);
    } else {
      SetTimer(window_, kCloseRequestTimer, 50, nullptr);
    }
  }

  void reportFirstFrame(HWND root, bool visibleBefore) {
    RECT rect{};
    GetWindowRect(root, &rect);
    RECT client{};
    GetClientRect(root, &client);
    RECT view{};
    GetClientRect(window_, &view);
    smokeReport("first frame: visible before " + std::to_string(visibleBefore) + ", after " +
                std::to_string(IsWindowVisible(root) != 0));
    smokeReport("window: " + std::to_string(rect.left) + " " + std::to_string(rect.top) + " " +
                std::to_string(rect.right - rect.left) + " " + std::to_string(rect.bottom - rect.top));
    smokeReport("view fills client: " + std::to_string(view.right == client.right && view.bottom == client.bottom &&
                                                      GetParent(window_) == root));
    smokeReport("project: " + narrow(project_.assetsPath) + " " + narrow(project_.icuDataPath) + " " +
                narrow(project_.applicationPath));
    smokeReport("arguments: " + std::to_string(project_.entrypointArguments.size()));
    for (const std::string& argument : project_.entrypointArguments) smokeReport("argument: " + argument);
  }

  // Sends the top-level window the messages whose handling the host owns and reports the outcome.
  void exerciseWindow(HWND root) {
    smokeReport("view has focus: " + std::to_string(GetFocus() == window_));

    SetWindowPos(root, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(root, &client);
    RECT view{};
    GetClientRect(window_, &view);
    smokeReport("after resize view fills client: " + std::to_string(view.right == client.right &&
                                                                  view.bottom == client.bottom && client.right > 0));

    // As if the window had moved to a monitor of 120 DPI: the host takes the suggested rectangle.
    RECT suggested{100, 50, 1700, 950};
    SendMessageW(root, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
    RECT moved{};
    GetWindowRect(root, &moved);
    smokeReport("after dpi change: " + std::to_string(moved.left) + " " + std::to_string(moved.top) + " " +
                std::to_string(moved.right - moved.left) + " " + std::to_string(moved.bottom - moved.top));

    SendMessageW(root, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    SendMessageW(root, WM_FONTCHANGE, 0, 0);
  }

  void closeWhenRequested() {
    const std::wstring path = environmentValue(L"TALLOWIN_SMOKE_CLOSE_FILE");
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    KillTimer(window_, kCloseRequestTimer);
    PostMessageW(GetAncestor(window_, GA_ROOT), WM_CLOSE, 0, 0);
  }

  StandInEngine& engine_;
  const EngineProject& project_;
  HWND window_ = nullptr;
  bool first_frame_drawn_ = false;
};

class StandInViewController : public ViewController {
 public:
  StandInViewController(int width, int height, const EngineProject& project) : project_(project) {
    engine_ = std::make_unique<StandInEngine>();
    if (environmentValue(L"TALLOWIN_SMOKE_FAIL_VIEW") != L"1") {
      view_ = std::make_unique<StandInView>(width, height, *engine_, project_);
    }
  }
  ~StandInViewController() override {
    view_.reset();
    engine_.reset();
    smokeReport("engine released");
  }

  Engine* engine() override { return engine_.get(); }
  EngineView* view() override { return view_.get(); }
  std::optional<LRESULT> handleTopLevelWindowProc(HWND, UINT message, WPARAM, LPARAM) override {
    if (message == WM_FONTCHANGE) engine_->noteFontChangeOffered();
    return std::nullopt;  // the stand-in leaves every message to the host
  }
  void forceRedraw() override {
    if (view_ != nullptr) view_->requestFrame();
  }

 private:
  EngineProject project_;
  std::unique_ptr<StandInEngine> engine_;
  std::unique_ptr<StandInView> view_;
};

}  // namespace

std::unique_ptr<ViewController> createViewController(int width, int height, const EngineProject& project) {
  return std::make_unique<StandInViewController>(width, height, project);
}

unsigned engineDpiForMonitor(HMONITOR monitor) {
  UINT dpiX = 0;
  UINT dpiY = 0;
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) || dpiX == 0) return USER_DEFAULT_SCREEN_DPI;
  return dpiX;
}

void engineResyncOutputStreams() {
  // The stand-in writes through the C runtime's stdout, which the host has already re-synchronised.
}
