/*
 * Builds each notice as a finished value: a kind paired with text that l10n::tr() supplies at the
 * moment of the call, so a notice already built keeps its wording. Only the download size and the
 * folder path are filled into the words.
 */
#include "services/speech/live/stt_notice.h"

#include "l10n/l10n.h"

#include <QDir>

// Any engine other than senseVoice gets 160, so a newly added engine is announced with that size
// until it has its own case.
int SttNotice::downloadSizeMb(LiveSttEngine engine) { return engine == LiveSttEngine::senseVoice ? 240 : 160; }

SttNotice SttNotice::modelDownloading(LiveSttEngine engine) {
  return SttNotice{SttNoticeKind::modelDownloading, l10n::tr().liveModelDownloading(downloadSizeMb(engine))};
}

SttNotice SttNotice::modelFailed() { return SttNotice{SttNoticeKind::modelFailed, l10n::tr().liveModelFailed()}; }

// anotherAccount leaves the switch and shares the last return, which also covers a value outside
// the enum.
QString sttUntrustedFolderWords(const QString& shown, LiveSttDownloadError::Standing standing) {
  switch (standing) {
    case LiveSttDownloadError::Standing::openToOthers:
      return l10n::tr().speechModelFolderOpenToOthers(shown);
    case LiveSttDownloadError::Standing::link:
      return l10n::tr().speechModelLinkOnTheWay(shown);
    case LiveSttDownloadError::Standing::anotherAccount:
      break;
  }
  return l10n::tr().speechModelUntrustedFolder(shown);
}

SttNotice SttNotice::modelFolderNotTrusted(const QString& folder, bool checkable,
                                           LiveSttDownloadError::Standing standing) {
  const QString shown = QDir::toNativeSeparators(folder);
  // With `checkable` false `standing` is ignored, even when it is openToOthers or link.
  return SttNotice{SttNoticeKind::modelFailed, checkable ? sttUntrustedFolderWords(shown, standing)
                                                         : l10n::tr().speechModelCannotCheck(shown)};
}

SttNotice SttNotice::modelDamaged() { return SttNotice{SttNoticeKind::modelDamaged, l10n::tr().liveModelDamaged()}; }

SttNotice SttNotice::recogniserNotStarted() {
  return SttNotice{SttNoticeKind::recogniserNotStarted, l10n::tr().liveRecogniserNotStarted()};
}

SttNotice SttNotice::modelOtherVersion() {
  return SttNotice{SttNoticeKind::modelOtherVersion, l10n::tr().liveModelOtherVersion()};
}

SttNotice SttNotice::recogniserLost() {
  return SttNotice{SttNoticeKind::recogniserLost, l10n::tr().liveRecogniserLost()};
}
