#include "host_program.h"

#include <windows.h>

// The Windows GUI entry; the start-up parameters are not used (the arguments are read from the process's
// command line as UTF-16).
int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) { return runHostProgram(); }
