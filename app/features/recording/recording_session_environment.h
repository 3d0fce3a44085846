#pragma once

#include "core/clock.h"
#include "core/rx/rx.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// What the recording session takes from features that join it later, and its clock. Speaker separation
// answers the speaker of a span of the recording (nothing: the segment keeps its label); the grammar
// correction returns a corrected text (the AI tasks' `correctGrammar`); the course pipeline takes a
// completed lecture. Until speaker separation and the course pipeline connect here, no speaker is
// assigned and a completed lecture goes nowhere further.
struct RecordingSessionEnvironment {
  using SpeakerOfSpan =
      std::function<QCoro::Task<std::optional<QString>>(qint64 recordingId, qint64 startMs, qint64 endMs)>;
  using CorrectGrammar = std::function<QCoro::Task<QString>(QString language, QString text)>;
  using LectureReady = std::function<QCoro::Task<void>(qint64 recordingId)>;

  std::shared_ptr<const Clock> clock = Clock::system();
  std::chrono::milliseconds tickInterval{1000};
  SpeakerOfSpan speakerOfSpan;
  CorrectGrammar correctGrammar;
  LectureReady onLectureReady;
};

// Fills the functions that are not set with their defaults above.
RecordingSessionEnvironment withDefaults(RecordingSessionEnvironment environment);

// The environment with the AI tasks' grammar correction.
RecordingSessionEnvironment buildRecordingSessionEnvironment(rx::Ref& ref);

inline const rx::Provider<RecordingSessionEnvironment> recordingSessionEnvironmentProvider(
    "recordingSessionEnvironmentProvider", [](rx::Ref& ref) { return buildRecordingSessionEnvironment(ref); });
