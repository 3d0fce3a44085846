#pragma once

// The stand-in engine of the smoke program (penwick-win32-smoke.exe): the cross build has no Windows
// build of the application, so a plain child window painted in the page background takes the engine's
// place. It reports on standard output what the host handed it, so a test can check the host from the
// outside. Never shipped.

#include "../engine_embedding.h"

#include <string>
#include <vector>

class StandInEngine;

// A registrar remembers the plug-in name it was asked for and the engine that handed it out.
struct EnginePluginRegistrar {
  std::string pluginName;
  StandInEngine* engine = nullptr;
};

// Called by a stand-in plug-in's registration function: records that the function of `functionPlugin`
// was called with `registrar`.
void recordPluginRegistration(EnginePluginRegistrar* registrar, const char* functionPlugin);

// Writes one line to standard output at once (the test reads it while the program runs).
void smokeReport(const std::string& line);
