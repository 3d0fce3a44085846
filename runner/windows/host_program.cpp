#include "host_program.h"

#include "engine_embedding.h"
#include "host_rules.h"
#include "host_window.h"

#include <objbase.h>
#include <shellapi.h>

#include <io.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <utility>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

namespace {

std::wstring windowTitle() {
  // The title is ASCII, so widening each byte gives its UTF-16 form.
  const std::string title = host_rules::kWindowTitle;
  return std::wstring(title.begin(), title.end());
}

}  // namespace

void createAndAttachConsole() {
  if (!AllocConsole()) return;
  if (std::freopen("CONOUT$", "w", stdout) == nullptr) _dup2(_fileno(stdout), 1);
  if (std::freopen("CONOUT$", "w", stderr) == nullptr) _dup2(_fileno(stdout), 2);
  std::ios::sync_with_stdio();
  engineResyncOutputStreams();
}

std::vector<std::string> getCommandLineArguments() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return {};
  std::vector<std::string> arguments =
      host_rules::argumentsAfterProgramName(argc, reinterpret_cast<const char16_t* const*>(argv));
  LocalFree(argv);
  return arguments;
}

int runHostProgram() {
  // Diagnostic output goes to the console the program was started from; under a debugger without one, a
  // new console opens; otherwise it is dropped.
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) createAndAttachConsole();

  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  EngineProject project = makeEngineProject(L"data");
  project.entrypointArguments = getCommandLineArguments();

  auto window = std::make_unique<HostWindow>(project);
  int exitCode = 1;
  if (window->Create(windowTitle(), {host_rules::kWindowX, host_rules::kWindowY},
                     {host_rules::kWindowWidth, host_rules::kWindowHeight})) {
    window->SetQuitOnClose(true);
    MSG message;
    // GetMessage answers -1 on an error; only a positive answer is a message to dispatch.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    CoUninitialize();
    exitCode = 0;
  }
  window.reset();
  project.entrypointArguments.clear();
  return exitCode;
}
