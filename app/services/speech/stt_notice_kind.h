#pragma once

// What an error on a transcript stream is: a failure of the provider, which its text tells, or one of the
// on-device provider's notices (SttNotice), which a screen recognises by this kind, never by its text.
enum class SttNoticeKind {
  error,
  modelDownloading,
  modelFailed,
  modelDamaged,
  modelOtherVersion,
  recogniserNotStarted,
  recogniserLost,
};

// Whether the notice says that no live text comes for the rest of this listening (the on-device model
// could not be downloaded, was refused, is another version from an address set by hand, or its
// recogniser did not start or was lost): the recording goes on, and the screen says so where it stays.
constexpr bool endsLiveTranscript(SttNoticeKind kind) {
  return kind == SttNoticeKind::modelFailed || kind == SttNoticeKind::modelDamaged ||
         kind == SttNoticeKind::modelOtherVersion || kind == SttNoticeKind::recogniserNotStarted ||
         kind == SttNoticeKind::recogniserLost;
}
