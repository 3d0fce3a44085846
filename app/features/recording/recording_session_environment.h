#pragma once

#include "core/clock.h"
#include "core/rx/rx.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// What the recording session takes from the services around it, and its clock. Speaker separation starts
// its live speakers afresh with each recording and answers the speaker of a span of the recording
// (nothing: the segment keeps its label); the grammar correction returns a corrected text (the AI tasks'
// `correctGrammar`); the course pipeline takes a completed lecture.
struct RecordingSessionEnvironment {
  using BeginSpeakers = std::function<QCoro::Task<void>()>;
  using SpeakerOfSpan =
      std::function<QCoro::Task<std::optional<QString>>(qint64 recordingId, qint64 startMs, qint64 endMs)>;
  using CorrectGrammar = std::function<QCoro::Task<QString>(QString language, QString text)>;
  using LectureReady = std::function<QCoro::Task<void>(qint64 recordingId)>;

  std::shared_ptr<const Clock> clock = Clock::system();
  std::chrono::milliseconds tickInterval{1000};
  // Recording time after which a capture that has heard nothing says so.
  std::chrono::milliseconds noAudioAfter{5000};
  // The sound above the noise floor (RecordingService::heardDuration) that a capture must have received
  // in all to count as hearing something: a click or a chime in a muted input is not a lecture.
  std::chrono::milliseconds soundToHear{2000};
  BeginSpeakers beginSpeakers;
  SpeakerOfSpan speakerOfSpan;
  CorrectGrammar correctGrammar;
  LectureReady onLectureReady;
};

// Fills the functions that are not set with defaults: no speakers (nothing to begin, no answer), a
// grammar correction that fails, and a hand-over that does nothing.
RecordingSessionEnvironment withDefaults(RecordingSessionEnvironment environment);

// The environment of the run: speaker separation, the AI tasks' grammar correction and the course
// pipeline.
RecordingSessionEnvironment buildRecordingSessionEnvironment(rx::Ref& ref);

extern const rx::Provider<RecordingSessionEnvironment> recordingSessionEnvironmentProvider;
