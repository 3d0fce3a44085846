#pragma once

// In a model root that other accounts of the computer can write (ProgramData): this account's own folder
// of models, where its own downloads go (where it lies, how it is named, made and chosen anew:
// live_stt_own_folder.h). Blocking, small: run it on a worker thread.

#include "services/speech/models/live_stt_download_error.h"

#include <QString>

#include <optional>

// In a model root other accounts can write: this account's own folder of models (the one it uses, or the
// one it would make; live_stt_own_folder::locate), or empty when the system does not name the account.
QString liveSttAccountFolder(const QString& root);

// Makes this account's own folder for `root` when it is missing, or a new one where the one in use fails
// the rule (live_stt_own_folder::prepare); `folder` receives it. None when it meets the rule, else the
// failure to show (cause `untrustedFolder` or `cannotCheck`, naming the folder to mend). Blocking, small.
std::optional<LiveSttDownloadError> liveSttPrepareAccountFolder(const QString& root, QString* folder = nullptr);
