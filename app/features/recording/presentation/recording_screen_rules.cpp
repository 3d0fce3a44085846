/*
 * Decides what the recording screen shows from values passed in: texts, which controls are
 * enabled, which body appears and how a notice looks. The functions keep no state, and apart from
 * the current translations and the language and engine tables their results depend on the
 * arguments alone. `controlStates` and `bodyKind` follow the session, while `noticeText` and
 * `noticeIsError` take the same pair of arguments and belong together for one notice.
 */
#include "features/recording/presentation/recording_screen_rules.h"

#include "core/language/language_utils.h"
#include "l10n/l10n.h"
#include "services/speech/transcription_settings.h"

namespace recording_screen {

// Hours appear only once there are any, and without a leading zero: 125000 ms gives "02:05",
// 3725000 ms gives "1:02:05". A negative time shows as "00:00".
QString elapsedText(std::chrono::milliseconds elapsed) {
  const qint64 totalSeconds = std::max<qint64>(0, elapsed.count() / 1000);
  const qint64 hours = totalSeconds / 3600;
  const qint64 minutes = (totalSeconds / 60) % 60;
  const qint64 seconds = totalSeconds % 60;
  const QString minutesAndSeconds =
      QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
  if (hours == 0) return minutesAndSeconds;
  return QString::number(hours) + QLatin1Char(':') + minutesAndSeconds;
}

// The general title also serves while the courses are not loaded (null) and when the id is not
// among them.
QString recordingTitle(std::optional<qint64> courseId, const std::vector<Course>* courses) {
  if (courseId && courses != nullptr) {
    for (const Course& course : *courses) {
      if (course.id() == *courseId) return course.name();
    }
  }
  return l10n::tr().newLecture();
}

std::optional<QString> validLanguage(const std::optional<QString>& lang) {
  if (!lang || !LanguageUtils::transcriptionLangs().contains(*lang)) return std::nullopt;
  return lang;
}

ControlStates controlStates(RecordingSessionStatus status, bool busy, bool settingsLoaded, bool canForceSplit,
                            bool hasRecordingId) {
  const bool active = status == RecordingSessionStatus::recording || status == RecordingSessionStatus::paused;
  ControlStates states;
  states.chips = settingsLoaded && !busy;
  states.highlight = active;
  states.split = status == RecordingSessionStatus::recording && canForceSplit;
  states.end = active;
  // `chips` already contains "settings loaded and not busy", so it has to be set before this line.
  states.aiTranscription = states.chips && active && hasRecordingId;
  states.redDot = status == RecordingSessionStatus::recording;
  states.levelBars = active;
  states.levelBarsActive = status == RecordingSessionStatus::recording;
  // Busy is tested first, so it locks the microphone button whatever the status is.
  if (busy) {
    states.micLook = MicLook::busy;
    states.microphone = false;
  } else if (status == RecordingSessionStatus::recording) {
    states.micLook = MicLook::pause;
    states.microphone = true;
  } else if (status == RecordingSessionStatus::paused) {
    states.micLook = MicLook::resume;
    states.microphone = true;
  } else {
    states.micLook = MicLook::start;
    // Only a start needs the settings; pausing and resuming work without them.
    states.microphone = settingsLoaded;
  }
  return states;
}

// The order sets the priority: lines already there stay visible even after the session ends or the
// input is lost, and a lost input outweighs the missing live transcript.
BodyKind bodyKind(const RecordingSessionState& state) {
  if (state.hasTranscript()) return BodyKind::list;
  if (!state.isActive()) return BodyKind::ready;
  if (state.captureIssue == CaptureIssue::noInput) return BodyKind::waiting;
  return state.noLiveTranscript ? BodyKind::recordingOnly : BodyKind::listening;
}

QStringList hintLines(const QString& text) { return text.split(QLatin1Char('\n')).mid(0, 2); }

bool isPermissionError(const QString& text) {
  // Only the English words are compared in lower case; the other texts are looked for exactly as
  // written.
  const QString lower = text.toLower();
  return lower.contains(QLatin1String("permission")) || lower.contains(QLatin1String("denied")) ||
         text.contains(QStringLiteral("權限")) || text.contains(l10n::tr().micPermissionOff()) ||
         text.contains(l10n::tr().micPermissionDenied());
}

QString engineLabel(SttEngine engine, WhisperModel model) {
  // The model is passed on for Whisper only, so another engine's label does not depend on it.
  return SttEngineX::shortLabelFor(engine, engine == SttEngine::whisper ? std::optional<WhisperModel>(model)
                                                                       : std::nullopt);
}

QString readyLine(const QString& sourceLang, int maxChars, SttEngine engine, WhisperModel model) {
  return QStringList{LanguageUtils::labelOf(sourceLang), TranscriptionSettings::maxCharsLabel(maxChars),
                     engineLabel(engine, model)}
      .join(QStringLiteral(" · "));
}

QString captureIssueText(CaptureIssue issue) {
  const AppLocalizations& t = l10n::tr();
  switch (issue) {
    case CaptureIssue::none:
      return {};
    case CaptureIssue::noAudio:
      return t.recordingNoAudio();
    case CaptureIssue::noInput:
      return t.recordingNoInput();
    case CaptureIssue::diskFull:
      return t.recordingDiskFull();
    case CaptureIssue::writeFailed:
      return t.recordingWriteFailed();
  }
  // Reached only by a value outside the enumeration, since the switch covers the named ones.
  return {};
}

bool captureIssueEndedRecording(CaptureIssue issue) {
  // Names the issues that let a recording go on, so an issue added later counts as ending it
  // unless it is listed here.
  return issue != CaptureIssue::none && issue != CaptureIssue::noAudio && issue != CaptureIssue::noInput;
}

QString noticeText(CaptureIssue issue, bool rowLeftOpen) {
  if (!rowLeftOpen) return captureIssueText(issue);
  const AppLocalizations& t = l10n::tr();
  const QString appName = QStringLiteral("Tallowin");
  switch (issue) {
    case CaptureIssue::diskFull:
      return t.recordingDiskFullNotSaved(appName);
    case CaptureIssue::writeFailed:
      return t.recordingWriteFailedNotSaved(appName);
    default:
      // Stopped by End or the AI hand-off: the student knows why it stopped.
      return t.recordingNotSavedYet(appName);
  }
}

// `noInput` alone is no error, but with the row left open it is one, as is `none`.
bool noticeIsError(CaptureIssue issue, bool rowLeftOpen) { return rowLeftOpen || captureIssueEndedRecording(issue); }

}  // namespace recording_screen
