#pragma once

// This account's own folder of model copies where the model root is one every account of the computer
// shares ("<ProgramData>/Tallowin/penwick"). No other account can deny an account that folder, whatever
// it made first and in whatever order accounts come:
// - It lies directly in the folder that holds the maker's folder ("<ProgramData>"), beside it, so no
//   folder another account may have made ("<ProgramData>/Tallowin", the root) is on its way.
// - Its name has a random part ("Tallowin-" and 20 letters and digits, ASCII), chosen at its first use and
//   remembered in the account's own settings (preference_keys::kLiveSttOwnModelFolder), so nobody can
//   make it first. It is made by this account, owner-only (0700 through its descriptor; on Windows with
//   an access list of its own, not inherited: this account, SYSTEM, Administrators).
// - When the remembered folder fails the rule (live_stt/model_file_trust.h) or is not this account's
//   and owner-only (another account took the name), or is gone, a new name is chosen; the old one is
//   neither used nor changed.
// - The folder an earlier version made ("<root>/user-<uid>") is taken as the remembered one when it still
//   meets the rule entirely (this account's, owner-only, everything above it meeting the rule), so its
//   sets are not downloaded again; one that fails is neither used nor changed. Not on Windows, where the
//   earlier folder inherited ProgramData's list (others could add to it): there the sets are downloaded
//   once more into a new folder.
// Only when "<ProgramData>" itself (or a folder above it) fails the rule can no copy be kept at all.
//
// Every function but rememberIn is blocking (a few opens and status calls): run it on a worker thread.

#include "services/speech/models/live_stt_download_error.h"

#include <QString>

#include <memory>
#include <optional>

class PreferenceStore;

namespace live_stt_own_folder {

// The account's own settings, where the chosen folder is remembered; read here once, and written on the
// thread of this call whenever a folder is chosen. Without it (a child process, a test) the choice is
// kept for the process only.
void rememberIn(std::shared_ptr<PreferenceStore> store);

// The folder the own folder of the shared root `root` is made in: the one that holds the maker's folder.
QString baseOf(const QString& root);

// The own folder of `root` this account uses, or the one it would make (a name chosen now and kept for
// the process): looks, makes nothing. Empty when the system does not name the account.
QString locate(const QString& root);

// The own folder of `root` when it exists, meets the rule and is this account's, owner-only; else none.
// Makes nothing.
std::optional<QString> existing(const QString& root);

// Why no own folder can be kept under `root` at all ("<ProgramData>" or a folder above it fails the rule,
// or cannot be checked); none when one can (also when "<ProgramData>" is still to be made). Makes nothing.
std::optional<LiveSttDownloadError> cannotKeep(const QString& root);

// Makes the own folder of `root` when it is missing, and chooses and makes a new one when the one in use
// fails the rule; `folder` receives the folder. None: it is there and meets the rule; else the failure to
// show (cause `untrustedFolder` or `cannotCheck`, naming "<ProgramData>" or the folder above it to mend).
std::optional<LiveSttDownloadError> prepare(const QString& root, QString* folder = nullptr);

// Test seam: forgets every folder chosen in this process and the store.
void forgetForTesting();

}  // namespace live_stt_own_folder
