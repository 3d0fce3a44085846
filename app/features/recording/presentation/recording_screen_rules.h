#pragma once

#include "features/recording/recording_session_state.h"
#include "services/speech/stt_engine.h"
#include "services/speech/whisper_model.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

#include "data/schema/database_tables.h"

// What the recording screen shows of the session and its own state.
namespace recording_screen {

// "mm:ss" below an hour, else "h:mm:ss" (hours not padded): 65 s → "01:05", 3,725 s → "1:02:05".
QString elapsedText(std::chrono::milliseconds elapsed);

// The name of the course the screen was opened for, when the loaded list holds it; else `newLecture`
// (also while the list loads or when it failed: `courses` null).
QString recordingTitle(std::optional<qint64> courseId, const std::vector<Course>* courses);

// The speech code of a deep link's "lang" when it is one of the transcription languages, else none
// (the stored language is used then).
std::optional<QString> validLanguage(const std::optional<QString>& lang);

enum class MicLook { start, pause, resume, busy };

// Which controls react and how the microphone and the level bars look.
struct ControlStates {
  bool chips = false;       // language, length and engine chips
  bool highlight = false;
  bool split = false;
  bool microphone = false;  // reacts to a press
  MicLook micLook = MicLook::start;
  bool end = false;
  bool aiTranscription = false;
  bool redDot = false;
  bool levelBars = false;        // shown
  bool levelBarsActive = false;  // moving

  bool operator==(const ControlStates&) const = default;
};

// The controls for a session status. The chips and a new start wait for the settings load (a start
// before it would record in the session's default language and store that on the row); busy (a start
// is running) disables both. Pause, resume, highlight and end follow the status alone.
ControlStates controlStates(RecordingSessionStatus status, bool busy, bool settingsLoaded, bool canForceSplit,
                            bool hasRecordingId);

enum class BodyKind { list, listening, recordingOnly, waiting, ready };

// The transcript once there is one; while recording or paused the listening hint, the hint that the audio
// is recorded without a live transcript when the speech provider told that none comes
// (`noLiveTranscript`), or nothing beside the notice while no audio arrives (nothing is listened to
// then); else the ready hint.
BodyKind bodyKind(const RecordingSessionState& state);

// The lines of a hint shown here (`listeningHint`, `recordingWithoutLiveText`): its first two.
QStringList hintLines(const QString& text);

// Whether an error text tells of a refused permission: "permission" or "denied" in it (any case), or
// "權限", or the interface language's own `micPermissionOff` or `micPermissionDenied` text in it (a refused
// microphone reaches the screen as either, in any of the eleven languages).
bool isPermissionError(const QString& text);

// The ready hint's second line: language · segment length · engine.
QString readyLine(const QString& sourceLang, int maxChars, SttEngine engine, WhisperModel model);

// The engine chip's label: the Whisper model only counts for the Whisper engine.
QString engineLabel(SttEngine engine, WhisperModel model);

// The notice the screen shows for a capture issue; empty for none.
QString captureIssueText(CaptureIssue issue);
// Whether the notice tells of a recording that ended by itself (an error) rather than of one that goes on
// (a warning).
bool captureIssueEndedRecording(CaptureIssue issue);

// The screen's notice: the capture issue's, unless the last stop could not complete the recording's row
// (`rowLeftOpen`); then that it will be finished at the next start of the application, after why the
// recording ended when it ended by itself. Empty for nothing to tell.
QString noticeText(CaptureIssue issue, bool rowLeftOpen);
// Whether the notice is an error: a recording that ended by itself, or one whose row was left open.
bool noticeIsError(CaptureIssue issue, bool rowLeftOpen);

}  // namespace recording_screen
