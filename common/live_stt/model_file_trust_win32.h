#pragma once

// The rule of live_stt/model_file_rule.h checked on Windows: owners and access lists read from handles,
// folders opened as themselves (a junction or link is refused, never followed), identities from the
// handle. No Qt, so the project's Windows cross build compiles it (scripts/build-win32.sh).

#include "live_stt/model_file_rule.h"

#include <cstdint>
#include <string>

namespace model_trust::windows_walk {

struct Found {
  Verdict verdict = Verdict::cannotCheck;
  std::wstring where;  // the object that failed the rule, or could not be checked
  Breach breach = Breach::none;
  bool administrators = false;  // trusted: every object on the way is the administrators'
};

// Walks `path` ("C:\…", backslashes) from its drive's top down to its end and checks every object on the
// way; the last may be a folder or a file.
Found checkPath(const std::wstring& path);

// A file opened for reading with a share mode that lets others only read it (nobody writes, renames or
// deletes it while it is open); with `trustedPath`, only when the walk to it meets the rule.
struct OpenedFile {
  Found found;
  void* handle = nullptr;  // a HANDLE; null when not opened
  FileIdentity identity;
  std::int64_t size = 0;
  // The file's change time in 100 ns units (moves with every write, rename or change of attributes);
  // 0 where the system does not tell.
  std::int64_t changed = 0;
};
OpenedFile openFile(const std::wstring& path, bool trustedPath);

// The rule on the object an open handle (with READ_CONTROL access) holds, on its own: not the folders
// above it. Trusted, or untrusted or cannotCheck with `where` as the object's name.
Found checkHeld(void* handle, const std::wstring& where);

// The account's SID ("S-1-5-21-…"); empty when the system does not tell.
std::wstring accountSid();

}  // namespace model_trust::windows_walk
