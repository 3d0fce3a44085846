#include "live_stt/model_file_placement_win32.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace model_trust {

namespace {

bool missingError(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{std::uint64_t(info.dwVolumeSerialNumber),
                      (std::uint64_t(info.nFileIndexHigh) << 32) | std::uint64_t(info.nFileIndexLow)};
}

}  // namespace

windows_walk::OpenedFile openDownloadToPlace(const std::wstring& part) {
  windows_walk::OpenedFile opened;
  // Delete access, so that the file can take its name (or be removed) through this handle; shared for
  // reading only, so that nobody else writes, renames or deletes it while it is held. A reparse point is
  // opened as itself (and refused below).
  HANDLE file = ::CreateFileW(part.c_str(), GENERIC_READ | DELETE | READ_CONTROL, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    opened.found = windows_walk::Found{missingError(::GetLastError()) ? Verdict::missing : Verdict::cannotCheck, part};
    return opened;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) {
    ::CloseHandle(file);
    opened.found = windows_walk::Found{Verdict::cannotCheck, part};
    return opened;
  }
  // A regular file with one name: a hard link another account made to one of this account's files is
  // never renamed into the set.
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
      info.nNumberOfLinks != 1) {
    ::CloseHandle(file);
    opened.found = windows_walk::Found{Verdict::untrusted, part, Breach::notPlain};
    return opened;
  }
  opened.found = windows_walk::checkHeld(file, part);
  if (opened.found.verdict != Verdict::trusted) {
    ::CloseHandle(file);
    return opened;
  }
  opened.found.where.clear();
  opened.found.administrators = false;
  opened.handle = file;
  opened.identity = identityOf(info);
  opened.size = (std::int64_t(info.nFileSizeHigh) << 32) | std::int64_t(info.nFileSizeLow);
  FILE_BASIC_INFO basic{};
  if (::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
    opened.changed = std::int64_t(basic.ChangeTime.QuadPart);
  }
  return opened;
}

HeldPlacement placeHeldDownload(void* handle, const FileIdentity& identity, const std::wstring& target) {
  // The new name travels with the request; the held handle carries the delete access a rename needs, so no
  // second open of the file is made.
  std::vector<BYTE> request(sizeof(FILE_RENAME_INFO) + (target.size() + 1) * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(request.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = DWORD(target.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, target.c_str(), (target.size() + 1) * sizeof(wchar_t));
  if (!::SetFileInformationByHandle(static_cast<HANDLE>(handle), FileRenameInfo, rename, DWORD(request.size()))) {
    return HeldPlacement::cannotMove;
  }
  // The name must now open the held file: opened as itself, for its attributes only (which no share mode
  // refuses), and compared by identity.
  HANDLE named = ::CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return HeldPlacement::notThisFile;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool same = ::GetFileInformationByHandle(named, &info) != 0 && identityOf(info) == identity;
  ::CloseHandle(named);
  return same ? HeldPlacement::inPlace : HeldPlacement::notThisFile;
}

bool removeHeldDownload(void* handle) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return ::SetFileInformationByHandle(static_cast<HANDLE>(handle), FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

}  // namespace model_trust
