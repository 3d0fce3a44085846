/*
 * Walks a Windows path from the drive's top, opening the folders on the way as themselves and
 * holding them open while the rest is checked. For an opened object, factsOf turns its attributes,
 * owner and access list into the portable facts that windowsBreach judges, and meetsRule records
 * the outcome in a Found that is passed along the walk. checkPath only reports, openFile also
 * hands an open handle to its caller, and checkHeld judges a handle the caller already has. The
 * account's own SID is read once and shared by these checks.
 */
#include "live_stt/model_file_trust_win32.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace model_trust::windows_walk {

namespace {

// The account this process runs as (its token's user), read once.
const std::vector<BYTE>& tokenUser() {
  // A function-local static is initialised once, even with several threads. An empty buffer stands
  // for an account that could not be read, and that answer is kept for the life of the process as
  // well.
  static const std::vector<BYTE> user = [] {
    std::vector<BYTE> buffer;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return buffer;
    // The first call has no buffer and is expected to fail; it only sets `length`, which sizes the
    // buffer for the second.
    DWORD length = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &length);
    buffer.resize(length);
    if (length == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), length, &length)) buffer.clear();
    ::CloseHandle(token);
    return buffer;
  }();
  return user;
}

// Points into tokenUser's static buffer, so it must not be freed; null when the account is
// unknown.
PSID thisAccountSid() {
  const std::vector<BYTE>& user = tokenUser();
  return user.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
}

std::wstring sidText(PSID sid) {
  LPWSTR text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return {};
  std::wstring result(text);
  ::LocalFree(text);
  return result;
}

// Anything invalid or unrecognised becomes `other`, the strictest answer for an owner as well as
// for a grant. This account is tested first, so a process running as SYSTEM sees its own files as
// thisAccount.
Principal principalOf(PSID sid) {
  if (sid == nullptr || !::IsValidSid(sid)) return Principal::other;
  if (PSID self = thisAccountSid(); self != nullptr && ::EqualSid(sid, self)) return Principal::thisAccount;
  if (::IsWellKnownSid(sid, WinLocalSystemSid) || ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid)) {
    return Principal::administrators;
  }
  if (::IsWellKnownSid(sid, WinCreatorOwnerRightsSid)) return Principal::owner;
  // TrustedInstaller, the service that owns the system's own files.
  if (sidText(sid) == L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464") {
    return Principal::administrators;
  }
  return Principal::other;
}

// The rule's facts of an open object; false when the system did not give them.
bool factsOf(HANDLE handle, ObjectFacts& facts, bool& plain) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return false;
  facts.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  plain = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // `owner` and `dacl` point into `descriptor`, so it may be freed only after the last entry has
  // been read.
  if (::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                        nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  facts.owner = principalOf(owner);
  // A null list and an empty one are opposites: null lets everyone in and is a breach, while a
  // list with no entries grants nothing and passes with no grants.
  facts.hasAccessList = dacl != nullptr;
  if (dacl != nullptr) {
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* entry = nullptr;
      if (!::GetAce(dacl, i, &entry)) continue;
      const auto* header = static_cast<const ACE_HEADER*>(entry);
      // Allow entries only (a deny entry only takes rights away); the callback form has the same layout.
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE) continue;
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
      Grant grant;
      // SidStart is only the first part of the SID, which runs on behind the fixed fields of the
      // entry, so its address is what serves as the SID.
      grant.who = principalOf(reinterpret_cast<PSID>(&allowed->SidStart));
      grant.mask = allowed->Mask;
      grant.inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
      facts.grants.push_back(grant);
    }
  }
  ::LocalFree(descriptor);
  return true;
}

// Does not set the verdict on success: the object passed, but the walk may not be over, so the
// caller sets `trusted` at the end.
bool meetsRule(HANDLE handle, const std::wstring& where, bool mustBeFolder, Found& found) {
  ObjectFacts facts;
  bool plain = true;
  if (!factsOf(handle, facts, plain)) {
    found = Found{Verdict::cannotCheck, where};
    return false;
  }
  // Links and junctions show up here because they are opened as themselves; following one would
  // leave the path being checked.
  if (!plain || (mustBeFolder && !facts.folder)) {
    found = Found{Verdict::untrusted, where, Breach::notPlain};
    return false;
  }
  if (const Breach breach = windowsBreach(facts); breach != Breach::none) {
    found = Found{Verdict::untrusted, where, breach};
    return false;
  }
  // Only ever goes from true to false, so whoever starts a check must set it to true first.
  found.administrators = found.administrators && facts.owner == Principal::administrators;
  return true;
}

// Opens a folder on the way as itself, with a share mode that keeps it from being renamed or removed
// while it is held.
HANDLE openFolder(const std::wstring& path) {
  // READ_CONTROL is what reading the owner and access list requires, and without
  // FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened at all. checkPath uses this for the
  // last object too, which may be a file.
  return ::CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool missingError(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Keeps the folders open until the function that declares it returns, which in openFile is after
// the file itself has been opened and checked.
struct Held {
  std::vector<HANDLE> handles;
  ~Held() {
    for (HANDLE h : handles) ::CloseHandle(h);
  }
};

// Walks the folders of `path` from its drive's top down to the one that holds its last name, holding
// each open in `held` and checking it. The last name's full path, or empty with `found` saying why.
std::wstring walkToParent(const std::wstring& path, Found& found, Held& held) {
  // Only a path such as "C:\x" is walked; relative and network paths are refused as cannotCheck.
  if (path.size() < 3 || path[1] != L':' || path[2] != L'\\') {
    found = Found{Verdict::cannotCheck, path};
    return {};
  }
  std::vector<std::wstring> names;
  std::wstring name;
  // Runs one step past the end so that the last name is stored too. "C:\a\\.\b.bin" gives a and
  // b.bin: empty names and "." are dropped, while ".." is refused because the walk does not
  // resolve it.
  for (size_t i = 3; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == L'\\' || path[i] == L'/') {
      if (name == L"..") {
        found = Found{Verdict::cannotCheck, path};
        return {};
      }
      if (!name.empty() && name != L".") names.push_back(name);
      name.clear();
    } else {
      name += path[i];
    }
  }
  found.administrators = true;
  std::wstring walked = path.substr(0, 3);
  // Opens what has been walked so far before adding the next name, so the full path is returned
  // without having been opened. For "C:\a\b.bin" it checks "C:\" and "C:\a", then returns
  // "C:\a\b.bin". For "C:\" alone nothing is checked here and the caller judges the drive's top.
  for (size_t i = 0; i < names.size(); ++i) {
    HANDLE folder = openFolder(walked);
    if (folder == INVALID_HANDLE_VALUE) {
      found = Found{missingError(::GetLastError()) ? Verdict::missing : Verdict::cannotCheck, walked};
      return {};
    }
    held.handles.push_back(folder);
    if (!meetsRule(folder, walked, true, found)) return {};
    // The drive's top already ends in a backslash, the folders below it do not.
    if (walked.back() != L'\\') walked += L'\\';
    walked += names[i];
  }
  return walked;
}

}  // namespace

Found checkPath(const std::wstring& path) {
  Found found;
  Held held;
  const std::wstring last = walkToParent(path, found, held);
  if (last.empty()) return found;
  HANDLE object = openFolder(last);
  if (object == INVALID_HANDLE_VALUE) {
    return Found{missingError(::GetLastError()) ? Verdict::missing : Verdict::cannotCheck, last};
  }
  held.handles.push_back(object);
  if (!meetsRule(object, last, false, found)) return found;
  found.verdict = Verdict::trusted;
  return found;
}

// On success the caller owns `opened.handle` and must close it; the folder handles are closed on
// return. Without `trustedPath` the path is opened as given, and neither the folders nor the
// file's access list are looked at.
OpenedFile openFile(const std::wstring& path, bool trustedPath) {
  OpenedFile opened;
  Held held;
  std::wstring target = path;
  if (trustedPath) target = walkToParent(path, opened.found, held);
  if (target.empty()) return opened;
  // Held with a share mode that lets others read only: nobody writes, renames or deletes the file until it
  // is closed.
  HANDLE file = ::CreateFileW(target.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    opened.found = Found{missingError(::GetLastError()) ? Verdict::missing : Verdict::cannotCheck, target};
    return opened;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  // Also fills `info`, from which the identity and size are taken further down, so they describe
  // this same open file.
  const bool plain = ::GetFileInformationByHandle(file, &info) != 0 &&
                     (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  if (!plain) {
    ::CloseHandle(file);
    opened.found = Found{Verdict::cannotCheck, target, Breach::notPlain};
    return opened;
  }
  if (trustedPath && !meetsRule(file, target, false, opened.found)) {
    ::CloseHandle(file);
    return opened;
  }
  // No owner was looked at on this way, so nothing may be said about administrators.
  if (!trustedPath) opened.found.administrators = false;
  opened.found.verdict = Verdict::trusted;
  opened.found.where.clear();
  opened.handle = file;
  // The index comes in two 32-bit halves: high 1 and low 2 give 0x100000002. The volume's serial
  // number is needed beside it because an index is unique only within its volume.
  opened.identity = FileIdentity{std::uint64_t(info.dwVolumeSerialNumber),
                                 (std::uint64_t(info.nFileIndexHigh) << 32) | std::uint64_t(info.nFileIndexLow)};
  opened.size = (std::int64_t(info.nFileSizeHigh) << 32) | std::int64_t(info.nFileSizeLow);
  FILE_BASIC_INFO basic{};
  // A failure here does not undo the open; `changed` just keeps its initial value.
  if (::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
    opened.changed = std::int64_t(basic.ChangeTime.QuadPart);
  }
  return opened;
}

// Judges the object alone, not the folders above it, and leaves the handle open for the caller in
// either case. openDownloadToPlace relies on this for a file it has opened itself.
Found checkHeld(void* handle, const std::wstring& where) {
  Found found;
  found.administrators = true;
  if (!meetsRule(static_cast<HANDLE>(handle), where, false, found)) return found;
  found.verdict = Verdict::trusted;
  return found;
}

std::wstring accountSid() {
  PSID self = thisAccountSid();
  return self == nullptr ? std::wstring() : sidText(self);
}

}  // namespace model_trust::windows_walk
