#include "services/speech/live_stt_account_folder.h"

#include "live_stt/model_file_trust.h"
#include "platform/files/process_lock_file.h"
#include "services/speech/live_stt_folder_lock.h"
#include "services/speech/live_stt_trust_failure.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#if !defined(Q_OS_WIN)
#include <sys/stat.h>
#endif

QString liveSttAccountFolder(const QString& root) {
  const QString name = model_trust::accountFolderName();
  return name.isEmpty() ? QString() : QDir(root).filePath(name);
}

std::optional<LiveSttDownloadError> liveSttPrepareAccountFolder(const QString& root) {
  const QString own = liveSttAccountFolder(root);
  if (own.isEmpty()) return liveSttTrustFailure(model_trust::PathCheck{model_trust::Verdict::cannotCheck, root});
  // What leads to the root first: a folder on the way that fails the rule, or that cannot be looked at,
  // is named as such (nothing is made below it).
  if (const model_trust::PathCheck above = model_trust::checkPath(root);
      above.verdict == model_trust::Verdict::untrusted || above.verdict == model_trust::Verdict::cannotCheck) {
    return liveSttTrustFailure(above);
  }
  if (!live_stt_download::makeModelFolder(root, ProcessLockFile::Sharing::everyUser)) {
    return LiveSttDownloadError("cannot create the model folder " + root.toStdString(), LiveSttDownloadError::Retry::futile);
  }
#if !defined(Q_OS_WIN)
  // Owner-only whatever the umask; one that exists keeps its mode (the rule below judges it).
  if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST) {
    return LiveSttDownloadError("cannot create the model folder " + own.toStdString(), LiveSttDownloadError::Retry::futile);
  }
#else
  // The folder inherits the access list of the root: others may add files to it but not change or remove
  // this account's (docs/decisions/speech.md).
  if (!QDir().mkpath(own)) {
    return LiveSttDownloadError("cannot create the model folder " + own.toStdString(), LiveSttDownloadError::Retry::futile);
  }
#endif
  const model_trust::PathCheck check = model_trust::checkPath(own);
  if (check.verdict == model_trust::Verdict::trusted) return std::nullopt;
  return liveSttTrustFailure(check);
}
