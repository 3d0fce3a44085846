// The smoke program takes the host's import of DwmSetWindowAttribute from here instead of from dwmapi's
// import library: the attribute the host sets is reported, then the call goes on to the system's
// function. The host's own code is unchanged; only the smoke program is linked this way.

#include "stand_in_engine.h"

#include <windows.h>

#include <string>

namespace {

using DwmSetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

constexpr DWORD kImmersiveDarkModeAttribute = 20;

HRESULT WINAPI recordingDwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  if (attribute == kImmersiveDarkModeAttribute && size == sizeof(BOOL)) {
    smokeReport("title bar dark: " + std::to_string(*static_cast<const BOOL*>(value)));
  } else {
    smokeReport("window attribute: " + std::to_string(attribute));
  }
  HMODULE dwmapi = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (dwmapi == nullptr) return E_NOTIMPL;
  HRESULT result = E_NOTIMPL;
  if (FARPROC function = GetProcAddress(dwmapi, "DwmSetWindowAttribute")) {
    result = reinterpret_cast<DwmSetWindowAttributeFn>(reinterpret_cast<void*>(function))(window, attribute, value,
                                                                                          size);
  }
  FreeLibrary(dwmapi);
  return result;
}

}  // namespace

// The import slot the host's call goes through.
extern "C" {
DwmSetWindowAttributeFn __imp_DwmSetWindowAttribute = recordingDwmSetWindowAttribute;
}
