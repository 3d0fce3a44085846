/*
 * Forwards both calls to live_stt_own_folder, so callers need not include that header.
 */
#include "services/speech/models/live_stt_account_folder.h"

#include "services/speech/models/live_stt_own_folder.h"

QString liveSttAccountFolder(const QString& root) { return live_stt_own_folder::locate(root); }

std::optional<LiveSttDownloadError> liveSttPrepareAccountFolder(const QString& root, QString* folder) {
  return live_stt_own_folder::prepare(root, folder);
}
