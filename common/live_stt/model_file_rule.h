#pragma once

// The rule of a model root that other accounts can write, on one object (a folder on the way to a model
// file, or the file), in portable terms: no Qt and no system header, so the Windows cross build compiles
// it with the Windows walk (model_file_trust_win32.h) and every system's tests run its cases.

#include <cstdint>
#include <vector>

namespace model_trust {

// Who an owner or a grantee is, as far as the rule goes.
enum class Principal {
  thisAccount,     // the account the process runs as
  administrators,  // root; SYSTEM, Administrators, TrustedInstaller
  owner,           // whoever owns the object ("OWNER RIGHTS" on Windows): the owner's own standing decides
  other,           // anyone else (another account, a group, Everyone, Users, CREATOR OWNER on the object)
};

// Windows access bits the rule looks at (the values of winnt.h, given here so the rule is portable).
namespace access {
inline constexpr std::uint32_t kWriteData = 0x0002;    // a folder: add a file
inline constexpr std::uint32_t kAppendData = 0x0004;   // a folder: add a subfolder
inline constexpr std::uint32_t kWriteExtended = 0x0010;
inline constexpr std::uint32_t kDeleteChild = 0x0040;  // a folder: delete or rename what is in it
inline constexpr std::uint32_t kWriteAttributes = 0x0100;
inline constexpr std::uint32_t kDelete = 0x00010000;
inline constexpr std::uint32_t kWriteDac = 0x00040000;
inline constexpr std::uint32_t kWriteOwner = 0x00080000;
inline constexpr std::uint32_t kMaximumAllowed = 0x02000000;
inline constexpr std::uint32_t kGenericAll = 0x10000000;
inline constexpr std::uint32_t kGenericWrite = 0x40000000;
}  // namespace access

// One entry of a Windows access list that allows something.
struct Grant {
  Principal who = Principal::other;
  std::uint32_t mask = 0;
  bool inheritOnly = false;  // applies to what is made inside the folder only, not to the folder itself
};

// The standing of one object as the system gives it.
struct ObjectFacts {
  bool folder = false;
  Principal owner = Principal::other;
  // Unix: the mode's group and other write bits and the sticky bit.
  bool othersMayWrite = false;
  bool sticky = false;
  // Windows: the grants of its access list; none at all (a null list) lets everyone do anything.
  bool hasAccessList = true;
  std::vector<Grant> grants;
};

// Why an object does not meet the rule; none: it does.
enum class Breach {
  none,
  foreignOwner,     // owned by another account
  othersMayChange,  // another account may write it, or rename or remove what is in it
  notPlain,         // a link, a reparse point, a device: nothing the rule follows
};

// The Unix rule for one object: owned by this account or root, and writable by no one else unless it is
// a sticky folder (others may add entries there, but only an entry's owner or the folder's may rename or
// remove one).
Breach unixBreach(const ObjectFacts& facts);
// The Windows rule for one object: owned by this account or the administrators, and no grant to anyone
// else (that applies to the object itself) lets them write a file's data, delete or rename it, change its
// list or owner; for a folder, adding files and folders is allowed (what a sticky folder allows), deleting
// what is in it is not.
Breach windowsBreach(const ObjectFacts& facts);

// What the walk to a model file found.
enum class Verdict {
  trusted,      // the file and everything above it meet the rule
  missing,      // the file (or a folder on the way) does not exist; what exists above it meets the rule
  untrusted,    // something on the way, or the file, does not meet the rule
  cannotCheck,  // the system did not answer a question the rule asks
};

// The identity of a file: device and inode on Unix, volume serial number and file index on Windows.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

}  // namespace model_trust
