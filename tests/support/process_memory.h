#pragma once

// The resident memory of this process as the kernel counts it (Linux): the current size and the peak
// since the last reset, for tests that show a bound on memory.

#include <QtGlobal>

#include <fstream>
#include <string>

namespace test_support {

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); -1 when it cannot be read.
inline qint64 procStatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string name(field);
  while (std::getline(status, line)) {
    if (line.compare(0, name.size(), name) == 0) return std::stoll(line.substr(name.size()));
  }
  return -1;
}

inline qint64 residentKb() { return procStatusKb("VmRSS:"); }
inline qint64 peakResidentKb() { return procStatusKb("VmHWM:"); }

// Starts the peak over from the current resident size; false when the kernel does not allow it.
inline bool resetPeakResident() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return peakResidentKb() <= residentKb() + 1024;
}

}  // namespace test_support
