// This account's model files and folders on Windows (common/live_stt/model_file_placement_win32.h,
// model_folder_win32.h), checked on a real file system: built by scripts/build-win32.sh and run under
// wine by tests/runner/windows/wine_smoke.sh. Wine's share modes behave as Windows' do; its access lists
// are derived from the Unix mode, it cannot make a junction or a Windows symbolic link, and it opens a
// Unix symbolic link as what it leads to (while naming it a reparse point): what a case shows under wine
// is said beside it.
//
//   model-files-check.exe placement <folder>
//   model-files-check.exe folders <folder> [<tree holding a link> <link> <what the links lead to>]
//
// <folder> must exist and be empty. One line per case; the exit code is 1 when a case failed.

#include "live_stt/model_file_placement_win32.h"
#include "live_stt/model_file_trust_win32.h"
#include "live_stt/model_folder_win32.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int failures = 0;

void report(bool passed, const std::wstring& what, const std::wstring& detail = {}) {
  if (!passed) ++failures;
  std::wprintf(L"%ls %ls%ls%ls\n", passed ? L"ok" : L"FAILED", what.c_str(), detail.empty() ? L"" : L": ",
               detail.c_str());
}

void note(const std::wstring& what) { std::wprintf(L"note %ls\n", what.c_str()); }

std::wstring errorText(DWORD error) { return L"error " + std::to_wstring(error); }

bool writeFile(const std::wstring& path, const std::string& bytes) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
  ::CloseHandle(file);
  return ok;
}

// What the file at `path` holds; "<missing>" when it cannot be opened.
std::string readFile(const std::wstring& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  ::CloseHandle(file);
  return bytes;
}

std::string readHeld(void* handle) {
  LARGE_INTEGER start{};
  ::SetFilePointerEx(static_cast<HANDLE>(handle), start, nullptr, FILE_BEGIN);
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(static_cast<HANDLE>(handle), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  return bytes;
}

// Gives `path` a list that lets everyone do anything (wine turns it into the mode 0777, or 0666 for a
// file, whatever the umask).
bool letEveryoneWrite(const std::wstring& path) {
  PSECURITY_DESCRIPTOR open = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;FA;;;WD)", SDDL_REVISION_1, &open, nullptr)) {
    return false;
  }
  const bool set = ::SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, open) != 0;
  ::LocalFree(open);
  return set;
}

bool exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// ---- placement -------------------------------------------------------------------------------------------

const std::string kBody = "the checked bytes of a downloaded model file";

// What else may happen to a held ".part": another open for writing or deleting, a move or delete by path.
void heldRefusesOthers(const std::wstring& part, const std::wstring& elsewhere, const std::wstring& whose) {
  struct Attempt {
    const wchar_t* what;
    DWORD access;
  };
  const Attempt attempts[] = {
      {L"an open for writing", GENERIC_WRITE},
      {L"an open for appending", FILE_APPEND_DATA},
      {L"an open for deleting or renaming", DELETE},
  };
  for (const Attempt& attempt : attempts) {
    HANDLE other = ::CreateFileW(part.c_str(), attempt.access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    const DWORD error = ::GetLastError();
    if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);
    report(other == INVALID_HANDLE_VALUE && error == ERROR_SHARING_VIOLATION,
           whose + L": " + attempt.what + L" of the held file is refused as a sharing violation",
           other == INVALID_HANDLE_VALUE ? errorText(error) : L"it was opened");
  }
  const BOOL moved = ::MoveFileExW(part.c_str(), elsewhere.c_str(), 0);
  const DWORD moveError = ::GetLastError();
  report(!moved && moveError == ERROR_SHARING_VIOLATION, whose + L": a move by path is refused while it is held",
         moved ? L"it moved" : errorText(moveError));
  if (moved) ::MoveFileExW(elsewhere.c_str(), part.c_str(), 0);
}

void placement(const std::wstring& folder) {
  const std::wstring part = folder + L"\\model.onnx.part";
  const std::wstring target = folder + L"\\model.onnx";
  const std::wstring elsewhere = folder + L"\\moved-away";

  // The sequence: hold the checked file, read it through the handle, give it its name through the handle.
  {
    writeFile(part, kBody);
    const model_trust::windows_walk::OpenedFile held = model_trust::openDownloadToPlace(part);
    report(held.handle != nullptr && held.found.verdict == model_trust::Verdict::trusted,
           L"this account's downloaded file is held for its check",
           held.handle != nullptr ? L"" : L"where " + held.found.where);
    if (held.handle != nullptr) {
      heldRefusesOthers(part, elsewhere, L"checked");
      report(readHeld(held.handle) == kBody, L"what is checked is read through the held handle");
      const model_trust::HeldPlacement placed = model_trust::placeHeldDownload(held.handle, held.identity, target);
      report(placed == model_trust::HeldPlacement::inPlace, L"the held file takes its name through its handle",
             L"outcome " + std::to_wstring(int(placed)));
      report(!exists(part) && readFile(target) == kBody, L"the name holds the checked bytes and the .part is gone");
      heldRefusesOthers(target, elsewhere, L"placed, still held");
      ::CloseHandle(held.handle);
    }
    report(readFile(target) == kBody, L"the placed file stays once the handle is closed");
    ::DeleteFileW(target.c_str());
  }

  // The sequence the download had: the checked file held by the model reader (shared for reading only),
  // then moved and removed by path, as a rename by name does. Both need delete access to the held file.
  {
    writeFile(part, kBody);
    const model_trust::windows_walk::OpenedFile reader = model_trust::windows_walk::openFile(part, false);
    const BOOL moved = ::MoveFileExW(part.c_str(), target.c_str(), 0);
    const DWORD moveError = ::GetLastError();
    const BOOL removed = ::DeleteFileW(part.c_str());
    const DWORD removeError = ::GetLastError();
    if (reader.handle != nullptr) ::CloseHandle(reader.handle);
    report(reader.handle != nullptr && !moved && moveError == ERROR_SHARING_VIOLATION && !removed &&
               removeError == ERROR_SHARING_VIOLATION,
           L"the former sequence (reader open, move by path) cannot place the file, nor remove it",
           L"move " + (moved ? std::wstring(L"succeeded") : errorText(moveError)) + L", remove " +
               (removed ? std::wstring(L"succeeded") : errorText(removeError)));
    ::DeleteFileW(part.c_str());
    ::DeleteFileW(target.c_str());
  }

  // The failure branch: a held file that may not be used is removed through its handle.
  {
    writeFile(part, kBody);
    const model_trust::windows_walk::OpenedFile held = model_trust::openDownloadToPlace(part);
    const bool marked = held.handle != nullptr && model_trust::removeHeldDownload(held.handle);
    if (held.handle != nullptr) ::CloseHandle(held.handle);
    report(marked && !exists(part), L"a held file that fails its check is removed through its handle");
    ::DeleteFileW(part.c_str());
  }

  // A name that is taken is never replaced: the move fails and what has the name stays.
  {
    writeFile(part, kBody);
    writeFile(target, "what already has the name");
    const model_trust::windows_walk::OpenedFile held = model_trust::openDownloadToPlace(part);
    const model_trust::HeldPlacement placed =
        held.handle != nullptr ? model_trust::placeHeldDownload(held.handle, held.identity, target)
                               : model_trust::HeldPlacement::inPlace;
    const bool removed = held.handle != nullptr && model_trust::removeHeldDownload(held.handle);
    if (held.handle != nullptr) ::CloseHandle(held.handle);
    report(placed == model_trust::HeldPlacement::cannotMove && readFile(target) == "what already has the name" &&
               removed && !exists(part),
           L"a taken name is not replaced; the held file is removed instead",
           L"outcome " + std::to_wstring(int(placed)));
    ::DeleteFileW(part.c_str());
    ::DeleteFileW(target.c_str());
  }

  // What is never held for placing.
  {
    struct Refused {
      const wchar_t* what;
      model_trust::Verdict verdict;
      model_trust::Breach breach;
    };
    const std::wstring secondName = folder + L"\\second-name";
    writeFile(part + L".linked", kBody);
    const bool linked = ::CreateHardLinkW(secondName.c_str(), (part + L".linked").c_str(), nullptr) != 0;
    ::CreateDirectoryW((part + L".folder").c_str(), nullptr);
    writeFile(part + L".everyone", kBody);
    if (!letEveryoneWrite(part + L".everyone")) note(L"the list letting everyone write was not set");
    const std::pair<std::wstring, Refused> cases[] = {
        {part + L".linked", {L"a file with a second name", model_trust::Verdict::untrusted, model_trust::Breach::notPlain}},
        // A folder does not open as a file at all.
        {part + L".folder", {L"a folder", model_trust::Verdict::cannotCheck, model_trust::Breach::none}},
        {part + L".everyone",
         {L"a file everyone may write", model_trust::Verdict::untrusted, model_trust::Breach::othersMayChange}},
        {part + L".missing", {L"nothing", model_trust::Verdict::missing, model_trust::Breach::none}},
    };
    if (!linked) note(L"hard link not made (" + errorText(::GetLastError()) + L")");
    for (const auto& [path, refused] : cases) {
      const model_trust::windows_walk::OpenedFile held = model_trust::openDownloadToPlace(path);
      if (held.handle != nullptr) ::CloseHandle(held.handle);
      report(held.handle == nullptr && held.found.verdict == refused.verdict && held.found.breach == refused.breach,
             std::wstring(L"not held for placing: ") + refused.what,
             L"verdict " + std::to_wstring(int(held.found.verdict)) + L", breach " +
                 std::to_wstring(int(held.found.breach)));
    }
  }
}

// ---- folders ---------------------------------------------------------------------------------------------

bool makeTree(const std::wstring& root) {
  bool made = ::CreateDirectoryW(root.c_str(), nullptr) && ::CreateDirectoryW((root + L"\\sub").c_str(), nullptr) &&
              ::CreateDirectoryW((root + L"\\sub\\deeper").c_str(), nullptr) &&
              ::CreateDirectoryW((root + L"\\empty").c_str(), nullptr);
  for (const wchar_t* file : {L"\\a.onnx", L"\\sub\\b.txt", L"\\sub\\deeper\\c.bin"}) {
    made = writeFile(root + file, kBody) && made;
  }
  return made;
}

// The SDDL of the owner and access list the system gives for `path`.
std::wstring securityText(const std::wstring& path) {
  HANDLE object = ::CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (object == INVALID_HANDLE_VALUE) return L"<cannot open>";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring text = L"<not given>";
  if (::GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, nullptr, nullptr, &descriptor) == ERROR_SUCCESS) {
    LPWSTR sddl = nullptr;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &sddl, nullptr)) {
      text = sddl;
      ::LocalFree(sddl);
    }
    ::LocalFree(descriptor);
  }
  ::CloseHandle(object);
  return text;
}

// Whether every allow entry of the list of `path` is for this account, SYSTEM or the Administrators.
bool grantsOnlyOwnerSystemAdministrators(const std::wstring& path) {
  const std::wstring text = securityText(path);
  const size_t list = text.find(L"D:");
  if (list == std::wstring::npos) return false;
  const std::wstring self = model_trust::windows_walk::accountSid();
  for (size_t at = text.find(L'(', list); at != std::wstring::npos; at = text.find(L'(', at + 1)) {
    const size_t end = text.find(L')', at);
    const std::wstring entry = text.substr(at + 1, end - at - 1);
    if (entry.rfind(L"A;", 0) != 0) continue;
    const std::wstring who = entry.substr(entry.rfind(L';') + 1);
    if (who != self && who != L"SY" && who != L"BA") return false;
  }
  return true;
}

void folders(const std::wstring& folder, const std::vector<std::wstring>& links) {
  // A tree is removed, and so is a file in the place; a name nobody has counts as removed.
  {
    const std::wstring tree = folder + L"\\set";
    const std::wstring file = folder + L"\\set.txt";
    const bool made = makeTree(tree) && writeFile(file, kBody);
    struct Case {
      const wchar_t* what;
      std::wstring path;
    };
    const Case cases[] = {{L"a folder tree", tree}, {L"a file in the place", file}, {L"a missing name", folder + L"\\none"}};
    for (const Case& removal : cases) {
      const bool removed = model_trust::winRemoveTreeNoReparse(removal.path);
      report(made && removed && !exists(removal.path), std::wstring(L"removed: ") + removal.what);
    }
  }

  // A file another process holds open without sharing delete keeps its folder: the removal says so.
  {
    const std::wstring tree = folder + L"\\held";
    makeTree(tree);
    HANDLE holder = ::CreateFileW((tree + L"\\sub\\b.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    const bool removed = model_trust::winRemoveTreeNoReparse(tree);
    report(holder != INVALID_HANDLE_VALUE && !removed && exists(tree + L"\\sub\\b.txt") && !exists(tree + L"\\a.onnx"),
           L"a file held open elsewhere is kept and the removal fails; the rest goes");
    if (holder != INVALID_HANDLE_VALUE) ::CloseHandle(holder);
    report(model_trust::winRemoveTreeNoReparse(tree) && !exists(tree), L"once it is closed, the removal completes");
  }

  // Links made by the test's script (Unix symbolic links: wine cannot make Windows ones). Wine names them
  // reparse points when it lists or looks at a name, but a handle opened on one holds what it leads to, so
  // wine cannot show one removed as itself: what it shows is that nothing a link leads to is removed.
  if (links.size() == 3) {
    const std::wstring& tree = links[0];
    const std::wstring& link = links[1];
    const std::wstring& victim = links[2];
    const std::string before = readFile(victim + L"\\kept.txt");
    const bool treeRemoved = model_trust::winRemoveTreeNoReparse(tree);
    const bool linkRemoved = model_trust::winRemoveTreeNoReparse(link);
    report(before == "kept" && readFile(victim + L"\\kept.txt") == before &&
               exists(victim + L"\\inner") && !treeRemoved && !linkRemoved && !exists(tree + L"\\plain.txt"),
           L"what a link leads to is never removed (the link in a tree, and in the place); the rest of the tree goes");
  }

  // The own folder: made with a list of its own, never over something that has the name.
  {
    const std::wstring own = folder + L"\\user-own";
    const bool made = model_trust::winMakeOwnerOnlyFolder(own);
    const DWORD attributes = ::GetFileAttributesW(own.c_str());
    report(made && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
           L"the own folder is made");
    const std::wstring text = securityText(own);
    note(L"its owner and list as wine gives them back: " + text);
    report(text.rfind(L"O:" + model_trust::windows_walk::accountSid() + L"D:", 0) == 0 &&
               grantsOnlyOwnerSystemAdministrators(own),
           L"owned by this account; its list grants this account, SYSTEM and the Administrators only", text);
    writeFile(folder + L"\\taken-by-a-file", kBody);
    struct Taken {
      const wchar_t* what;
      std::wstring path;
    };
    const Taken taken[] = {{L"an existing folder", own},
                           {L"an existing file", folder + L"\\taken-by-a-file"},
                           {L"a missing folder above", folder + L"\\missing\\user-own"}};
    for (const Taken& refusal : taken) {
      report(!model_trust::winMakeOwnerOnlyFolder(refusal.path), std::wstring(L"not made over ") + refusal.what);
    }
    // The Windows walk of the model-file rule takes it as this account's own, and a file made in it too;
    // a folder made with a list that lets everyone write is refused (wine: both lists come from the mode).
    writeFile(own + L"\\model.onnx", kBody);
    const std::wstring shared = folder + L"\\everyones";
    ::CreateDirectoryW(shared.c_str(), nullptr);
    if (!letEveryoneWrite(shared)) note(L"the list letting everyone write was not set");
    struct Walk {
      std::wstring path;
      model_trust::Verdict verdict;
      model_trust::Breach breach;
      std::wstring where;
    };
    const Walk walks[] = {
        {own, model_trust::Verdict::trusted, model_trust::Breach::none, L""},
        {own + L"\\model.onnx", model_trust::Verdict::trusted, model_trust::Breach::none, L""},
        {shared, model_trust::Verdict::untrusted, model_trust::Breach::othersMayChange, shared},
    };
    for (const Walk& walk : walks) {
      const model_trust::windows_walk::Found found = model_trust::windows_walk::checkPath(walk.path);
      report(found.verdict == walk.verdict && found.breach == walk.breach && found.where == walk.where,
             L"the rule's walk of " + walk.path,
             L"verdict " + std::to_wstring(int(found.verdict)) + L", breach " + std::to_wstring(int(found.breach)) +
                 L" at " + found.where);
    }
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fwprintf(stderr, L"usage: model-files-check.exe placement|folders <empty folder> [links…]\n");
    return 2;
  }
  const std::wstring section = argv[1];
  const std::wstring folder = argv[2];
  std::wprintf(L"account %ls\n", model_trust::windows_walk::accountSid().c_str());
  if (section == L"placement") {
    placement(folder);
  } else if (section == L"folders") {
    folders(folder, std::vector<std::wstring>(argv + 3, argv + argc));
  } else {
    std::fwprintf(stderr, L"unknown section %ls\n", section.c_str());
    return 2;
  }
  return failures == 0 ? 0 : 1;
}
