#pragma once

#include "core/rx/rx.h"
#include "features/recording/live_transcript.h"
#include "features/recording/recording_rows.h"
#include "features/recording/recording_session_environment.h"
#include "features/recording/recording_session_state.h"
#include "services/speech/transcript_event.h"

#include <QFuture>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

class AppDatabase;
class PreferenceStore;
class RecordingService;
class SpeechService;
class TranscriptStream;

// The recording session behind the recording screen: one live recording at a time, from the record
// button to the completed lecture. It creates the "recordings" row, runs the capture and the speech
// service, keeps the elapsed time and feeds the recogniser's results to the live transcript
// (LiveTranscript), which stores every final line in the order the lines appeared. Stop waits for those
// writes, charges the used minutes and completes the row (RecordingRows); dispose (the screen went away)
// ends the capture but leaves the row "recording" and charges nothing.
// A capture that ends by itself (a write to its file failed: a full disk or another failure) is stopped
// the same way, with the length its file holds (endCapture), and the state then tells why
// (`captureIssue`). A lost or stalled microphone does not end it: the recording service opens the input
// again and the recording waits for sound. The state tells that too while the recording goes on
// (watchSilence): a capture that has heard nothing for a few seconds at any point (only silence or a
// dither below the noise floor), or that receives no audio at all; the elapsed time is the audio in its file
// (RecordingService::recordedTime).
//
// Everything runs on the UI thread. Operations are not serialised against each other; the status checks
// keep them apart, and nothing is published or written once the notifier is disposed. Stops are the
// exception: a stop asked for while one runs waits for it and gets its outcome.
// What a stop left of the recording's row: completed (or there was no row), or still "recording" because
// the database could not be written (a read-only or full disk). A row left so keeps its audio file, and
// the next start of the application finishes it from that file; the state tells it (`rowLeftOpen`).
enum class StoppedRow { completed, leftOpen };

class RecordingSessionNotifier : public rx::StateNotifier<RecordingSessionState> {
 public:
  RecordingSessionNotifier(rx::ProviderContainer& container, RecordingSessionEnvironment environment);
  ~RecordingSessionNotifier() override;

  // idle or error: start without a course; recording: pause; paused: resume.
  QCoro::Task<void> toggleRecording();
  QCoro::Task<void> start(std::optional<qint64> courseId = std::nullopt);
  QCoro::Task<void> pause();
  QCoro::Task<void> resume();
  // Ends the capture, stores what the recording left and completes its row; the session returns to its
  // initial state, keeping the language and line length when the row was left open (the screen stays to
  // tell it). A stop while one runs (End pressed while a capture that failed is being stopped, the screen
  // leaving meanwhile) does not stop twice: it waits for the running one and gets the same outcome.
  QCoro::Task<StoppedRow> stop();
  QCoro::Task<void> addBookmark();
  void setMaxChars(int value);
  QCoro::Task<void> setSourceLang(QString code);
  // Rebuilds the speech provider during a recording (the user switched the engine or the model).
  QCoro::Task<void> reloadSpeechEngine();

  // The live transcript's operations for the screen.
  void forceSplit();
  // A user edit of a final line: shown at once, then written to its row; a write failure reaches the
  // caller. Blank text or an unknown id does nothing.
  QCoro::Task<void> updateSegmentText(qint64 id, QString text);
  QCoro::Task<void> deleteSegment(qint64 id);
  // The corrected text of a final line, not applied; `noSegmentToCorrect` when no stored line has the id.
  QCoro::Task<QString> previewCorrectSegment(qint64 id);

  // One result of the speech provider (the listening stream delivers them here).
  void onTranscriptEvent(const TranscriptEvent& event);

 protected:
  void dispose() override;

 private:
  void publish(const RecordingSessionState::Changes& changes);
  void onTick();
  void listen();
  void stopListeningToEvents();
  // Starts the capture with the cloud engine's windows once the provider listens to them; the absolute
  // path of the WAV file, already stored in the row.
  QCoro::Task<QString> startCloudCapture(qint64 recordingId);
  QCoro::Task<void> failStart(std::exception_ptr failure, std::optional<qint64> insertedId);
  // The capture ended by itself: the session stops as by `stop` and then shows `issue`. `fileClosed` as
  // RecordingService::captureFailed tells it. A report that comes while a stop runs is that stop's to take
  // (endCapture waits for it), not a second stop's.
  void onCaptureFailed(CaptureIssue issue, bool fileClosed);
  QCoro::Task<void> stopAfterCaptureFailure(CaptureIssue issue);
  // The one run of a stop behind `stop`.
  QCoro::Task<StoppedRow> stopOnce();
  // The session's state becomes `next` (the initial one unless given) and the recording's own state goes.
  void resetToInitial(RecordingSessionState next = RecordingSessionState());
  std::shared_ptr<RecordingSessionNotifier> self();

  rx::ProviderContainer& container_;
  RecordingSessionEnvironment environment_;
  std::shared_ptr<RecordingService> recorder_;
  std::shared_ptr<SpeechService> speech_;
  std::shared_ptr<PreferenceStore> preferences_;
  std::shared_ptr<AppDatabase> database_;
  QObject context_;
  QTimer tick_;
  std::shared_ptr<TranscriptStream> stream_;
  QMetaObject::Connection eventConnection_;
  QMetaObject::Connection errorConnection_;
  std::optional<qint64> sessionStartMs_;
  QString capturePath_;  // the absolute path of this session's WAV file, once the capture runs
  // False once the capture ended by itself and could not close its file (endCapture finishes it).
  bool captureFileClosed_ = true;
  // The outcome of the stop under way, which every caller of `stop` meanwhile awaits; none between stops.
  std::optional<QFuture<StoppedRow>> stopping_;
  bool disposed_ = false;
  std::optional<QString> courseName_;
  QStringList courseTerms_;
  RecordingRows rows_;
  LiveTranscript transcript_;
};

// The session of the recording screen; disposed (which ends a running capture) when no screen listens.
extern const rx::StateNotifierProvider<RecordingSessionNotifier> recordingSessionProvider;
