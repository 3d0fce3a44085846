#pragma once

#include <windows.h>

#include <string>

// A top-level Win32 window with DPI-aware creation, a title bar that follows the system's light or dark
// app theme, and one child window that fills its client area. Subclasses put their content in through
// OnCreate and EmbedChild.
class Win32Window {
 public:
  struct Point {
    int x = 0;
    int y = 0;
  };
  struct Size {
    int width = 0;
    int height = 0;
  };

  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window, hidden, at `origin` with `size` (logical units, scaled by the DPI of the monitor
  // nearest to the origin). Returns true when the window exists and OnCreate succeeded.
  bool Create(const std::wstring& title, const Point& origin, const Size& size);

  // Shows the window in its normal state; returns whether it was visible before.
  bool Show();

  // Runs OnDestroy, destroys the window if there is one, and unregisters the window class once no
  // Win32Window object is alive.
  void Destroy();

  // When set, the window's destruction ends the thread's message loop.
  void SetQuitOnClose(bool quitOnClose);

  // Makes `content` the child that fills the client area and gives it the keyboard focus.
  void EmbedChild(HWND content);

  RECT ClientArea() const;
  HWND GetHandle() const { return window_handle_; }

  // Sets the dark or light title bar of `window` from the system's app theme; keeps the present look
  // when the setting cannot be read.
  static void ApplyTitleBarTheme(HWND window);

  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

 protected:
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  // Called once the window exists; a false result makes Create fail.
  virtual bool OnCreate();
  // Called when the window is being destroyed.
  virtual void OnDestroy();

 private:
  static Win32Window* FromWindow(HWND window) noexcept;

  HWND window_handle_ = nullptr;
  HWND child_content_ = nullptr;
  bool quit_on_close_ = false;
};
