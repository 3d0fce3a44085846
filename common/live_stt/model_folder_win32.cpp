#include "live_stt/model_folder_win32.h"

#include "live_stt/model_file_trust_win32.h"

#include <windows.h>
#include <sddl.h>
#include <winternl.h>

#include <vector>

#ifndef FILE_OPEN
#define FILE_OPEN 0x00000001
#endif
#ifndef FILE_SYNCHRONOUS_IO_NONALERT
#define FILE_SYNCHRONOUS_IO_NONALERT 0x00000020
#endif
#ifndef FILE_OPEN_FOR_BACKUP_INTENT
#define FILE_OPEN_FOR_BACKUP_INTENT 0x00004000
#endif
#ifndef FILE_OPEN_REPARSE_POINT
#define FILE_OPEN_REPARSE_POINT 0x00200000
#endif

namespace model_trust {

namespace {

// Enough to list a folder and delete what is held; shared for reading and writing but not for delete, so
// nobody renames or deletes an object while this walk holds it.
constexpr ACCESS_MASK kRemoveAccess = DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kRemoveSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

bool missingError(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

struct Entry {
  std::wstring name;
  bool reparsePoint = false;  // as the folder's listing says
};

// Everything the folder held by `folder` lists, but "." and ".."; false when the listing failed.
bool listFolder(HANDLE folder, std::vector<Entry>& entries) {
  std::vector<unsigned char> buffer(64 * 1024);
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!::GetFileInformationByHandleEx(folder, kind, buffer.data(), DWORD(buffer.size()))) {
      return ::GetLastError() == ERROR_NO_MORE_FILES;
    }
    kind = FileIdBothDirectoryInfo;
    for (size_t offset = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + offset);
      const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        entries.push_back(Entry{name, (entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
      }
      if (entry->NextEntryOffset == 0) break;
      offset += entry->NextEntryOffset;
    }
  }
}

// Opens the entry `name` of the folder held by `folder` relative to that handle (no path is resolved
// again), as itself: a reparse point is not followed.
HANDLE openEntry(HANDLE folder, const std::wstring& name, DWORD& error) {
  UNICODE_STRING objectName;
  objectName.Buffer = const_cast<PWSTR>(name.c_str());
  objectName.Length = USHORT(name.size() * sizeof(wchar_t));
  objectName.MaximumLength = objectName.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK status{};
  HANDLE entry = nullptr;
  const NTSTATUS opened =
      ::NtCreateFile(&entry, kRemoveAccess, &attributes, &status, nullptr, 0, kRemoveSharing, FILE_OPEN,
                     FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (!NT_SUCCESS(opened)) {
    error = ::RtlNtStatusToDosError(opened);
    return nullptr;
  }
  return entry;
}

// Deletes the object `handle` holds, through that handle: at once where the system allows it (POSIX
// semantics, so a folder above may go while another process still holds this one; a read-only file goes
// too, as a Unix unlink ignores the file's mode), else when its last handle is closed.
bool deleteHeld(HANDLE handle) {
  // FileDispositionInfoEx and its flags by value (Windows 10 1607 and later, the read-only flag 1809):
  // MinGW's headers do not number that class as the system does.
  constexpr auto kDispositionInfoEx = FILE_INFO_BY_HANDLE_CLASS(21);
  constexpr DWORD kDelete = 0x1, kPosixSemantics = 0x2, kIgnoreReadOnly = 0x10;
  DWORD now = kDelete | kPosixSemantics | kIgnoreReadOnly;
  if (::SetFileInformationByHandle(handle, kDispositionInfoEx, &now, sizeof now)) return true;
  FILE_DISPOSITION_INFO onClose{};
  onClose.DeleteFile = TRUE;
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &onClose, sizeof onClose) != 0;
}

bool removeHeld(HANDLE held, bool nameSaysReparsePoint);

// Removes everything in the folder held by `folder`, each entry through a handle opened relative to it.
bool removeEntries(HANDLE folder) {
  std::vector<Entry> entries;
  if (!listFolder(folder, entries)) return false;
  bool removed = true;
  for (const Entry& entry : entries) {
    DWORD error = ERROR_SUCCESS;
    HANDLE child = openEntry(folder, entry.name, error);
    if (child == nullptr) {
      if (!missingError(error)) removed = false;
      continue;
    }
    removed = removeHeld(child, entry.reparsePoint) && removed;
    ::CloseHandle(child);
  }
  return removed;
}

// Removes the object `held` holds (opened as itself): a plain folder with everything in it, anything else
// as itself. `nameSaysReparsePoint`: its name, as listed or looked at, is a reparse point.
bool removeHeld(HANDLE held, bool nameSaysReparsePoint) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(held, FileAttributeTagInfo, &tag, sizeof tag)) return false;
  const bool reparsePoint = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  // The name is a reparse point but the handle holds something else: what it leads to, or what was swapped
  // in after the listing. Nothing of it is touched.
  if (nameSaysReparsePoint && !reparsePoint) return false;
  if (!reparsePoint && (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !removeEntries(held)) return false;
  return deleteHeld(held);
}

}  // namespace

bool winRemoveTreeNoReparse(const std::wstring& path) {
  HANDLE held = ::CreateFileW(path.c_str(), kRemoveAccess, kRemoveSharing, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (held == INVALID_HANDLE_VALUE) return missingError(::GetLastError());
  // The name looked at as itself (a final reparse point is not followed), once the object is held.
  const DWORD named = ::GetFileAttributesW(path.c_str());
  const bool removed = removeHeld(held, named != INVALID_FILE_ATTRIBUTES && (named & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
  ::CloseHandle(held);
  return removed;
}

bool winMakeOwnerOnlyFolder(const std::wstring& path) {
  const std::wstring self = windows_walk::accountSid();
  if (self.empty()) return false;
  // Owner this account; a protected list (P: nothing inherited from above) of full control (FA) for this
  // account, SYSTEM (SY) and the Administrators (BA), inherited by files (OI) and folders (CI) inside.
  const std::wstring descriptorText = L"O:" + self + L"D:P(A;OICI;FA;;;" + self + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptorText.c_str(), SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const bool made = ::CreateDirectoryW(path.c_str(), &attributes) != 0;
  ::LocalFree(descriptor);
  return made;
}

}  // namespace model_trust
