#pragma once

// What an error on a transcript stream is: a failure of the provider, which its text tells, or one of the
// on-device provider's notices (SttNotice), which a screen recognises by this kind, never by its text.
enum class SttNoticeKind { error, modelDownloading, modelFailed, modelDamaged, recogniserNotStarted };
