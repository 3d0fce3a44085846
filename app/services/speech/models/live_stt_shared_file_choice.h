#pragma once

// A single model file (the level meter's voice detector, the speaker model) in a model root that other
// accounts of the computer can write (ProgramData): which copy of it may be loaded, and where this
// account's own copy goes. Blocking: run it on a worker thread.

#include "services/speech/models/live_stt_download_error.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A single model file "<folder>/<file>" in a model root other accounts can write (the level meter's voice
// detector, the speaker model): what of it may be loaded, and where this account's own copy goes.
struct LiveSttSharedFileChoice {
  std::optional<QString> usable;                // the file to load, when one may be
  QString ownTarget;                            // this account's own copy, where a download puts it
  std::optional<LiveSttDownloadError> failure;  // no own copy can be kept: why (an administrator must act)
};

// The root's copy ("<root>/<folder>/<file>") when it meets the rule and has `sha256` (and `bytes`, when
// not 0), else this account's own copy ("<account folder>/<folder>/<file>") on the same terms; each
// file is hashed once per process. The own folder is made (liveSttPrepareAccountFolder), and
// "<account folder>/<folder>" in it owner-only (0700, whatever the umask), when no copy may be used.
// Blocking: reads a file the process has not checked.
LiveSttSharedFileChoice liveSttChooseSharedFile(const QString& root, const QString& folder, const QString& file,
                                                qint64 bytes, const QByteArray& sha256);
