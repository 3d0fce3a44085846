#pragma once

#include "features/recording/live_transcript_segment.h"
#include "services/speech/stt_notice_kind.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

enum class RecordingSessionStatus { idle, recording, paused, error };

// What the screen tells of the capture besides the status: nothing; the microphone has delivered only
// silence for a while (the recording goes on); no audio arrives from it at all (the recording waits for
// it, the elapsed time stands still); or why a recording ended by itself (what was captured is kept).
enum class CaptureIssue { none, noAudio, noInput, diskFull, writeFailed };

// What the recording screen shows of the session. Immutable: every change is a new value from copyWith,
// which clears `errorMessage` (and `errorKind`) unless it is given, so an error shows until the next update.
struct RecordingSessionState {
  RecordingSessionStatus status = RecordingSessionStatus::idle;
  std::chrono::milliseconds elapsed{0};   // the audio recorded (its WAV position), as of the last tick
  QList<LiveTranscriptSegment> segments;  // oldest first; at most the last one is a draft
  std::optional<qint64> recordingId;
  std::optional<QString> audioPath;  // the WAV's stored path
  std::optional<QString> errorMessage;
  // What `errorMessage` is when the speech provider reported it (a failure or one of its notices); none
  // for the session's own errors. Cleared with it.
  std::optional<SttNoticeKind> errorKind;
  QString sourceLang = QStringLiteral("zh-TW");
  int maxChars = 120;
  CaptureIssue captureIssue = CaptureIssue::none;
  // The last stop could not complete the recording's row (a read-only or full disk): the row still says
  // "recording", its audio file stays, and the next start of the application finishes it. Until the next
  // start, as the capture issue.
  bool rowLeftOpen = false;
  // The speech provider told that no live transcript comes (no usable on-device model: its download
  // failed, the recogniser refused it or was lost): the recording goes on, its audio to be transcribed
  // afterwards. Until the next start or another engine.
  bool noLiveTranscript = false;

  bool isActive() const {
    return status == RecordingSessionStatus::recording || status == RecordingSessionStatus::paused;
  }
  bool hasTranscript() const { return !segments.isEmpty(); }
  bool hasDraft() const { return !segments.isEmpty() && !segments.last().isFinal; }
  // A draft with a complete sentence that a forced split could cut off now.
  bool canForceSplit() const;

  struct Changes {
    std::optional<RecordingSessionStatus> status;
    std::optional<std::chrono::milliseconds> elapsed;
    std::optional<QList<LiveTranscriptSegment>> segments;
    std::optional<std::optional<qint64>> recordingId;
    std::optional<std::optional<QString>> audioPath;
    std::optional<QString> errorMessage;
    std::optional<SttNoticeKind> errorKind;
    std::optional<QString> sourceLang;
    std::optional<int> maxChars;
    std::optional<CaptureIssue> captureIssue;
    std::optional<bool> rowLeftOpen;
    std::optional<bool> noLiveTranscript;
  };
  RecordingSessionState copyWith(const Changes& changes) const {
    RecordingSessionState next = *this;
    if (changes.status) next.status = *changes.status;
    if (changes.elapsed) next.elapsed = *changes.elapsed;
    if (changes.segments) next.segments = *changes.segments;
    if (changes.recordingId) next.recordingId = *changes.recordingId;
    if (changes.audioPath) next.audioPath = *changes.audioPath;
    next.errorMessage = changes.errorMessage;
    next.errorKind = changes.errorKind;
    if (changes.sourceLang) next.sourceLang = *changes.sourceLang;
    if (changes.maxChars) next.maxChars = *changes.maxChars;
    if (changes.captureIssue) next.captureIssue = *changes.captureIssue;
    if (changes.rowLeftOpen) next.rowLeftOpen = *changes.rowLeftOpen;
    if (changes.noLiveTranscript) next.noLiveTranscript = *changes.noLiveTranscript;
    return next;
  }

  friend bool operator==(const RecordingSessionState&, const RecordingSessionState&) = default;
};
