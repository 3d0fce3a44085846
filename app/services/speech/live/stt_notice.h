#pragma once

#include "live_stt/live_stt_engine.h"
#include "services/speech/models/live_stt_download_error.h"
#include "services/speech/stt_notice_kind.h"

#include <QString>

// A notice of a speech provider for the user, already in the interface language. Notices travel on a
// listening session's stream as errors with their kind; the recording screen shows `message` and tells
// them apart by `kind`.
struct SttNotice {
  SttNoticeKind kind = SttNoticeKind::error;
  QString message;

  // The model set of the engine is being downloaded; names its size (about 160 MB for Whisper base,
  // 240 MB for SenseVoice).
  static SttNotice modelDownloading(LiveSttEngine engine);
  // The model set could not be downloaded; the recording goes on without live text.
  static SttNotice modelFailed();
  // The model root is one other accounts can write, and a folder on the way to the set is another
  // account's or may be changed by one (`checkable` false: who may change it could not be found out):
  // nothing is loaded from there, and the words name `folder` and say what an administrator must do. A
  // failed model (modelFailed's kind): the recording goes on without live text.
  // `standing` says what is wrong with it (only another ordinary account's folder is to be removed).
  static SttNotice modelFolderNotTrusted(
      const QString& folder, bool checkable,
      LiveSttDownloadError::Standing standing = LiveSttDownloadError::Standing::anotherAccount);
  // The model set from an address set by hand is another version, which the recogniser refused (now, or
  // at an earlier download that is not made again); the recording goes on without live text.
  static SttNotice modelOtherVersion();
  // The recogniser refused the model set on disk at the start of a recording; the recording goes on
  // without live text, and the set is to be downloaded again.
  static SttNotice modelDamaged();
  // The model set is on disk but the recogniser did not start (its worker was not ready in time, crashed,
  // was killed or is missing): nothing is said of the set; the recording goes on without live text, and
  // the notice says what to try.
  static SttNotice recogniserNotStarted();
  // The recogniser that ran ended in the middle of the recording (its worker crashed or was killed):
  // nothing is said of the model; the recording goes on without live text.
  static SttNotice recogniserLost();

  // The approximate download size in MB that the notice names.
  static int downloadSizeMb(LiveSttEngine engine);
};

// The words for a folder or file `shown` (native separators) on the way to the models that fails the
// rule of a shared model root, by what is wrong with it: another ordinary account's (an administrator
// must remove it or make it the administrators'), open to other accounts (an administrator must make it
// the administrators' alone; never "remove": it may be ProgramData or a folder the system owns), or a
// link or junction.
QString sttUntrustedFolderWords(const QString& shown, LiveSttDownloadError::Standing standing);
