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
  // Recording time without sound above the noise floor (RecordingService::sinceHeard) after which the
  // screen says that nothing is heard: longer than the pauses of speech, short enough that a mute in the
  // middle of a lecture is told within a few seconds.
  std::chrono::milliseconds noAudioAfter{5000};
  BeginSpeakers beginSpeakers;
  SpeakerOfSpan speakerOfSpan;
  CorrectGrammar correctGrammar;
  LectureReady onLectureReady;
  // The stop's steps for a capture that ended by itself (the wait for its report, the rewrite of its
  // header) each end at their limit on this sleeper (endCapture).
  std::shared_ptr<Sleeper> sleeper = Sleeper::real();
  // Rewrites a capture file's header for every sample the file holds (endCapture's RewriteHeader;
  // left_recordings::patchToFileSize when unset).
  std::function<std::optional<qint64>(const QString& path)> rewriteHeader;
};

// Fills the functions that are not set with defaults: no speakers (nothing to begin, no answer), a
// grammar correction that fails, a hand-over that does nothing, and the header rewrite of
// left_recordings::patchToFileSize.
RecordingSessionEnvironment withDefaults(RecordingSessionEnvironment environment);

// The environment of the run: speaker separation, the AI tasks' grammar correction and the course
// pipeline.
RecordingSessionEnvironment buildRecordingSessionEnvironment(rx::Ref& ref);

extern const rx::Provider<RecordingSessionEnvironment> recordingSessionEnvironmentProvider;
