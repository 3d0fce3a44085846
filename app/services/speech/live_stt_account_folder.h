#pragma once

// In a model root that other accounts of the computer can write (ProgramData): this account's own folder
// of models, where its own downloads go. Blocking, small: run it on a worker thread.

#include "services/speech/live_stt_download_error.h"

#include <QString>

#include <optional>

// In a model root other accounts can write: this account's own folder of models, "<root>/<account>"
// (model_trust::accountFolderName), or empty when the system does not name the account.
QString liveSttAccountFolder(const QString& root);

// Makes this account's own folder under `root` when it is missing: the root (and the folders above it
// that are missing) every user's and sticky, so that each account can make its own folder there, and the
// account's folder owner-only. Then checks it against the rule: none when it meets it, else the failure
// to show (cause `untrustedFolder` or `cannotCheck`, naming the folder to mend). Blocking, small.
std::optional<LiveSttDownloadError> liveSttPrepareAccountFolder(const QString& root);
