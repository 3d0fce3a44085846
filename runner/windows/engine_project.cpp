#include "engine_embedding.h"

EngineProject makeEngineProject(const std::wstring& folder) {
  // The paths stay relative; the engine resolves them against the executable's folder, so the data
  // folder lies beside the executable wherever the program was started from.
  EngineProject project;
  project.assetsPath = folder + L"\\assets";
  project.icuDataPath = folder + L"\\icudtl.dat";
  project.applicationPath = folder + L"\\app.so";
  return project;
}
