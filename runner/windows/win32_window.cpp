/*
 * Runs a top-level Win32 window through an object whose address travels with the window. Create
 * passes `this` to CreateWindowExW, WindowProcedure stores it in the window's user data at
 * WM_NCCREATE, and later messages reach the virtual HandleMessage through it. Size, activation,
 * DPI and colour messages then keep the embedded child and the title bar in step with the system.
 * Destruction can start from Destroy or from the system's WM_DESTROY, and both paths meet in
 * Destroy. A process-wide object count decides when the shared window class is unregistered.
 */
#include "win32_window.h"

#include "engine_embedding.h"
#include "host_rules.h"

#include <dwmapi.h>

#include <cstdint>
#include <optional>

namespace {

constexpr const wchar_t kWindowClassName[] = L"TALLOWIN_HOST_WINDOW";
constexpr const wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t kAppsUseLightThemeValue[] = L"AppsUseLightTheme";
// The window manager's immersive-dark-mode attribute (documented from Windows 10 20H1 on; older SDK
// headers do not name it).
constexpr DWORD kImmersiveDarkModeAttribute = 20;
// The icon group the executable's resources carry.
constexpr WORD kAppIconResource = 101;

// Process-wide: how many Win32Window objects are alive and whether the window class is registered. Only
// the main thread creates and destroys windows, so plain variables suffice.
int gActiveWindowCount = 0;
bool gClassRegistered = false;

const wchar_t* registeredWindowClass() {
  if (!gClassRegistered) {
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = Win32Window::WindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kAppIconResource));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Without a background brush the system does not erase the client area, which is left to the
    // embedded child to paint.
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kWindowClassName;
    RegisterClassW(&windowClass);
    gClassRegistered = true;
  }
  return kWindowClassName;
}

void unregisterWindowClass() {
  // The system refuses this while a window of the class still exists, so it has to follow
  // DestroyWindow.
  UnregisterClassW(kWindowClassName, GetModuleHandleW(nullptr));
  gClassRegistered = false;
}

// Lets the system scale the caption and frame of a per-monitor-aware window. The function exists from
// Windows 10 1607 on, so it is looked up rather than linked.
void enableNonClientDpiScaling(HWND window) {
  HMODULE user32 = LoadLibraryW(L"User32.dll");
  if (user32 == nullptr) return;
  using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND);
  if (FARPROC function = GetProcAddress(user32, "EnableNonClientDpiScaling")) {
    reinterpret_cast<EnableNonClientDpiScalingFn>(reinterpret_cast<void*>(function))(window);
  }
  FreeLibrary(user32);
}

std::optional<std::uint32_t> readAppsUseLightTheme() {
  DWORD value = 0;
  DWORD size = sizeof(value);
  // The type filter makes a value that is not a DWORD fail like a missing one, and both end as
  // nullopt.
  const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightThemeValue,
                                      RRF_RT_REG_DWORD, nullptr, &value, &size);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return value;
}

}  // namespace

Win32Window::Win32Window() { ++gActiveWindowCount; }

Win32Window::~Win32Window() {
  // The count drops first so that Destroy sees zero for the last object and unregisters the class.
  // OnDestroy resolves to this class's empty version here; a subclass's override no longer runs.
  --gActiveWindowCount;
  Destroy();
}

bool Win32Window::Create(const std::wstring& title, const Point& origin, const Size& size) {
  // Drops a window left from an earlier Create. This object is itself counted, so the class stays
  // registered.
  Destroy();
  const wchar_t* windowClass = registeredWindowClass();

  const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
  HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
  const host_rules::WindowRect rect =
      host_rules::scaledWindowRect(origin.x, origin.y, size.width, size.height, engineDpiForMonitor(monitor));

  HWND window = CreateWindowExW(0, windowClass, title.c_str(), WS_OVERLAPPEDWINDOW, rect.x, rect.y, rect.width,
                                rect.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (window == nullptr) return false;

  ApplyTitleBarTheme(window);
  // On a false result the window still exists, until Destroy or the destructor removes it.
  return OnCreate();
}

bool Win32Window::Show() { return ShowWindow(window_handle_, SW_SHOWNORMAL) != 0; }

void Win32Window::Destroy() {
  // DestroyWindow below sends WM_DESTROY before it returns, and that handler calls Destroy again.
  // OnDestroy can therefore run twice for one window, and overrides must tolerate it.
  OnDestroy();
  if (window_handle_ != nullptr) {
    DestroyWindow(window_handle_);
    window_handle_ = nullptr;
  }
  if (gActiveWindowCount == 0) unregisterWindowClass();
}

void Win32Window::SetQuitOnClose(bool quitOnClose) { quit_on_close_ = quitOnClose; }

void Win32Window::EmbedChild(HWND content) {
  child_content_ = content;
  SetParent(content, window_handle_);
  const RECT frame = ClientArea();
  // Reparenting does not resize the child, so it is fitted here; later changes arrive through
  // WM_SIZE.
  MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
  SetFocus(child_content_);
}

RECT Win32Window::ClientArea() const {
  RECT frame{};
  GetClientRect(window_handle_, &frame);
  return frame;
}

void Win32Window::ApplyTitleBarTheme(HWND window) {
  const std::optional<bool> dark = host_rules::titleBarDark(readAppsUseLightTheme());
  if (!dark) return;
  // The attribute is a four-byte BOOL; passing a C++ bool would give the wrong size.
  const BOOL enable = *dark ? TRUE : FALSE;
  DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &enable, sizeof(enable));
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    // The first message of a new window: tie the window to the object that creates it.
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    enableNonClientDpiScaling(window);
    self->window_handle_ = window;
  } else if (Win32Window* self = FromWindow(window)) {
    return self->HandleMessage(window, message, wparam, lparam);
  }
  // WM_NCCREATE must also get here, because a zero result would abort the creation. Messages that
  // arrive before it find no stored object and take the same way.
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  switch (message) {
    case WM_DESTROY:
      // Cleared first so that the nested Destroy does not call DestroyWindow on a window already
      // going.
      window_handle_ = nullptr;
      Destroy();
      if (quit_on_close_) PostQuitMessage(0);
      return 0;

    case WM_SIZE: {
      if (child_content_ != nullptr) {
        const RECT frame = ClientArea();
        MoveWindow(child_content_, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
      }
      return 0;
    }

    case WM_ACTIVATE:
      if (child_content_ != nullptr) SetFocus(child_content_);
      return 0;

    case WM_DPICHANGED: {
      // The window moved to a monitor with another DPI: take the rectangle the system suggests.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // For a suggested rectangle of 100, 50, 1700, 950 the window moves to (100, 50) and becomes
      // 1600 by 900. The resulting WM_SIZE refits the child.
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }

    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplyTitleBarTheme(window);
      return 0;

    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

bool Win32Window::OnCreate() { return true; }

void Win32Window::OnDestroy() {}

Win32Window* Win32Window::FromWindow(HWND window) noexcept {
  return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}
