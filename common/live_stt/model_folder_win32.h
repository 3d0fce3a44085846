#pragma once

// This account's model folders on Windows: made with an access list of their own, and removed by handle
// without ever entering a reparse point (a junction, a symbolic link, a mount point). No Qt, so the
// project's Windows cross build compiles it (scripts/build-win32.sh).

#include <string>

namespace model_trust {

// Removes what has the name `path` ("C:\…"): a folder with everything in it, a file, or a reparse point
// as itself (never what it leads to). The folder is held open from the start (nobody renames or deletes
// it meanwhile) and walked by handle: its entries are listed from the handle and each is opened relative
// to it (NtCreateFile with the folder's handle as root), as itself, and what the handle then holds decides
// what is done; a folder is entered only when its entry and its handle both say it is a plain folder. An
// entry whose name says reparse point but whose handle holds something else (a swap between the listing
// and the open) is left alone, and the call then fails. Each object goes through its own handle
// (FileDispositionInfoEx with POSIX semantics where the system has it, else FileDispositionInfo). True when
// nothing has the name any more (also when nothing had it); false when something could not be removed (a
// file another process holds open, a folder another account's entry keeps, a refused open).
bool winRemoveTreeNoReparse(const std::wstring& path);

// Makes the folder `path` ("C:\…") with an access list of its own, not inherited from the folder above:
// owned by this account, full control for this account, SYSTEM and the Administrators (and inherited by
// what is made inside it), nothing for anyone else. False when something already has the name, or the
// folder cannot be made. The folders above it are the caller's to check (the rule's walk).
bool winMakeOwnerOnlyFolder(const std::wstring& path);

}  // namespace model_trust
