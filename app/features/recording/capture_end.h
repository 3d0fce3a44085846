#pragma once

#include "core/clock.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class RecordingService;

// The audio a recording's capture left when the session stopped: its length and its file.
struct EndedCapture {
  std::chrono::milliseconds duration{0};
  QString path;  // absolute once the capture told it; else the stored path the screen showed
  // False when the stop could not close the capture's file (its header patch failed: a disk that filled
  // at the end, an I/O error): the capture has ended, and the file is left for the finishing of left
  // recordings at the next start of the application.
  bool fileClosed = true;
};

// Rewrites the header of the capture file at `path` for every sample the file holds and returns their
// length in milliseconds; none when there is no WAV file of the application's there. Blocking; throws
// when the file cannot be written (left_recordings::patchToFileSize).
using RewriteHeader = std::function<std::optional<qint64>(const QString& path)>;

// Ends the capture of a session that stops. A capture that runs is stopped and gives its file's length
// and path; one that ended by itself (a write to its file failed: a full disk or another failure; a lost
// microphone never ends it, the recording service opens the input again) is measured from its file at
// `capturePath` (empty when no capture ran), once it has finished closing that file (a write that failed
// in the moments before the stop: the service's report of it comes during the stop). When the file could
// not be closed because a write to it failed (`shown` says so by `fileClosed`, or the service's report
// does, or the stop met the failed write itself), its header is first rewritten for every sample the
// file holds (`rewriteHeader`, on a thread of its own), and where that fails the file stays not closed.
// Where neither tells (the stop failed, the file cannot be read) `shown` stays: the elapsed time and the
// path the screen showed, and a stop that could not close the file says so by `fileClosed`. A failure is
// logged ("[recording] ..."), never thrown.
// After a capture that ended by itself, the stop waits for each of the two steps a file system or sound
// server that stopped answering can hold, the service's report and the header rewrite, at most 10 s on
// `sleeper`: an unanswered report counts as a file not closed (and its header is rewritten), a rewrite
// unfinished at its limit as one that failed, so the file stays not closed for the next start of the
// application, and the rewrite is left behind on its thread. The stop of a capture that runs is the
// recording service's own and is awaited as it is.
QCoro::Task<EndedCapture> endCapture(std::shared_ptr<RecordingService> recorder, QString capturePath,
                                     EndedCapture shown, std::shared_ptr<Sleeper> sleeper,
                                     RewriteHeader rewriteHeader);

// Stops a capture that nobody waits for; the stop patches the header, a failure is ignored.
QCoro::Task<void> stopCaptureQuietly(std::shared_ptr<RecordingService> recorder);
