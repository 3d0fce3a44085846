/*
 * Picks which copy of a model file may be loaded from a root that others can write: the root's
 * copy first, then this account's own. The first that passes the shared checks ends the search.
 * When neither does, the account's folder is made ready and the result names the place for a
 * download, or the failure that prevents one. The result therefore carries exactly one of its
 * three fields.
 */
#include "services/speech/models/live_stt_shared_file_choice.h"

#include "live_stt/model_file_trust.h"
#include "services/speech/models/live_stt_account_folder.h"
#include "services/speech/models/live_stt_file_digest.h"
#include "services/speech/models/live_stt_folder_lock.h"

#include <QDir>

LiveSttSharedFileChoice liveSttChooseSharedFile(const QString& root, const QString& folder, const QString& file,
                                                qint64 bytes, const QByteArray& sha256) {
  LiveSttSharedFileChoice choice;
  const auto usable = [&](const QString& path) {
    model_trust::ModelFileReader reader = model_trust::ModelFileReader::open(path, true);
    // The size is compared before the digest, so a file of the wrong length is not hashed. An
    // empty `sha256` turns every file down.
    return reader.isOpen() && (bytes == 0 || reader.size() == bytes) && !sha256.isEmpty() &&
           liveSttDigestMatches(reader, sha256);
  };
  const QString shared = QDir(QDir(root).filePath(folder)).filePath(file);
  if (usable(shared)) {
    choice.usable = shared;
    return choice;
  }
  const QString own = liveSttAccountFolder(root);
  if (!own.isEmpty()) {
    const QString ownCopy = QDir(QDir(own).filePath(folder)).filePath(file);
    if (usable(ownCopy)) {
      choice.usable = ownCopy;
      return choice;
    }
  }
  // The folder in use may be given up for a new one here (another account took its name).
  QString prepared;
  if (std::optional<LiveSttDownloadError> failed = liveSttPrepareAccountFolder(root, &prepared)) {
    choice.failure = std::move(failed);
    return choice;
  }
  const QString ownFolder = QDir(prepared).filePath(folder);
  if (!live_stt_download::makeModelFolder(ownFolder, ProcessLockFile::Sharing::ownerOnly)) {
    choice.failure = LiveSttDownloadError("cannot create the model folder " + ownFolder.toStdString(),
                                          LiveSttDownloadError::Retry::futile);
    return choice;
  }
  choice.ownTarget = QDir(ownFolder).filePath(file);
  return choice;
}
