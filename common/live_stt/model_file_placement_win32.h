#pragma once

// This account's downloaded model file on Windows, from its check to its name: the ".part" file is held
// through one handle that has delete access and admits other readers only, hashed through it, and takes
// its name (or is removed) through that same handle. A rename or delete by path would open the file again
// with delete access, which the held handle's share mode refuses, within this process too. No Qt, so the
// project's Windows cross build compiles it (scripts/build-win32.sh).

#include "live_stt/model_file_trust_win32.h"

#include <string>

namespace model_trust {

// Opens the downloaded file at `part` ("C:\…") for reading with delete access, sharing it for reading
// only: from here on nobody else writes, renames or deletes it until the handle is closed. Only a regular
// file with no other name whose owner and access list meet the rule on their own (owned by this account
// or the administrators, nobody else may write it) is opened; otherwise `found` says why and no handle is
// given. Close the handle with CloseHandle.
windows_walk::OpenedFile openDownloadToPlace(const std::wstring& part);

enum class HeldPlacement {
  inPlace,      // the held file has the name `target`, and that name opens the held file
  cannotMove,   // the name could not be given (another file has it, the folder refused, …)
  notThisFile,  // the name was given, but opening `target` finds another file
};

// Gives the file held by `handle` (from openDownloadToPlace, whose identity is `identity`) the name
// `target` ("C:\…", in the same volume) through that handle, never replacing what already has the name,
// then opens the name as itself and compares its identity (volume serial number and file index) with
// the held file's.
HeldPlacement placeHeldDownload(void* handle, const FileIdentity& identity, const std::wstring& target);

// Marks the file held by `handle` (from openDownloadToPlace) for deletion through that handle, whatever
// its name now is; it goes when the last handle to it is closed. False when the system refused.
bool removeHeldDownload(void* handle);

}  // namespace model_trust
