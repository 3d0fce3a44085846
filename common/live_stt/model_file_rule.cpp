#include "live_stt/model_file_rule.h"

namespace model_trust {

Breach unixBreach(const ObjectFacts& facts) {
  if (facts.owner != Principal::thisAccount && facts.owner != Principal::administrators) return Breach::foreignOwner;
  if (facts.othersMayWrite && !(facts.folder && facts.sticky)) return Breach::othersMayChange;
  return Breach::none;
}

Breach windowsBreach(const ObjectFacts& facts) {
  if (facts.owner != Principal::thisAccount && facts.owner != Principal::administrators) return Breach::foreignOwner;
  if (!facts.hasAccessList) return Breach::othersMayChange;
  using namespace access;
  // A folder's "write" (add a file, add a folder, write its attributes) is what a sticky folder allows too.
  const std::uint32_t forbidden =
      facts.folder ? (kDeleteChild | kDelete | kWriteDac | kWriteOwner | kGenericAll | kMaximumAllowed)
                   : (kWriteData | kAppendData | kDelete | kWriteDac | kWriteOwner | kGenericAll | kGenericWrite |
                      kMaximumAllowed);
  for (const Grant& grant : facts.grants) {
    if (grant.inheritOnly) continue;
    // The owner's own grants (and the owner's implied rights) are the owner's, who meets the rule.
    if (grant.who != Principal::other) continue;
    if ((grant.mask & forbidden) != 0) return Breach::othersMayChange;
  }
  return Breach::none;
}

}  // namespace model_trust
