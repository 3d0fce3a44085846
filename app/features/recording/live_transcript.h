#pragma once

#include "core/rx/rx.h"
#include "features/recording/recording_session_environment.h"
#include "features/recording/recording_session_state.h"
#include "features/recording/utterance_splitter.h"
#include "services/audio/capture_write_chain.h"
#include "services/speech/transcript_event.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class LectureWrites;

// The live transcript of the recording session: turns the recogniser's results into the lines the screen
// shows (the utterance splitter on the on-device path, foldCloudTranscript on the cloud path) and stores
// every final line as a "transcript_segments" row (through the lecture writer, whose writes of a recording
// under way reload nothing until it completes), in the order the lines appeared, through one ordered
// chain of writes: a line's insert asks speaker separation for the speaker of its span first, and an
// update of a joined line follows its insert; a failed write is logged ("[recording] ...") while the next
// one still runs. It also carries out the user's edits, deletes and correction previews of final lines.
//
// It belongs to the session's notifier and reads the session's state through it; what it shows goes
// through `show`. A write keeps the notifier alive while it runs, and nothing is written or shown once the
// notifier is no longer mounted (its screen went away). It holds the lecture writer, taken from the
// container when it is made, and never reaches the container again, so a write under way when the
// container goes ends against the writer's closed database.
class LiveTranscript {
 public:
  using Session = rx::StateNotifier<RecordingSessionState>;
  // Publishes the lines (the state's `segments`).
  using Show = std::function<void(QList<LiveTranscriptSegment>)>;

  LiveTranscript(rx::ProviderContainer& container, const Session& session, Show show,
                 RecordingSessionEnvironment::SpeakerOfSpan speakerOfSpan,
                 RecordingSessionEnvironment::CorrectGrammar correctGrammar);
  LiveTranscript(const LiveTranscript&) = delete;
  LiveTranscript& operator=(const LiveTranscript&) = delete;

  // A new recording, or the end of one: no draft, no line begun, the speaker unknown.
  void reset();
  // The recogniser's cycle ended (a pause, a new engine, a final result): the next partial text is new.
  void beginNewCycle() { splitter_.beginNewCycle(); }
  // One result of the speech provider while the session records; `cloud` for the cloud path.
  void onEvent(const TranscriptEvent& event, bool cloud);
  // Makes the draft's complete sentences (on the cloud path the whole draft) final lines.
  void forceSplit(bool cloud);
  // The recording stops: the draft becomes final lines, and every write, also earlier ones, finishes.
  QCoro::Task<void> finish(bool cloud);

  // A user edit of a final line: shown at once, then written to its row; a write failure reaches the
  // caller. Blank text or an unknown id does nothing.
  QCoro::Task<void> updateSegmentText(qint64 id, QString text);
  QCoro::Task<void> deleteSegment(qint64 id);
  // The corrected text of a final line, not applied; `noSegmentToCorrect` when no stored line has the id.
  QCoro::Task<QString> previewCorrectSegment(qint64 id);

 private:
  using Owner = std::weak_ptr<const Session>;

  const RecordingSessionState& state() const { return session_.state(); }
  qint64 elapsedMs() const { return state().elapsed.count(); }
  bool ended() const { return !session_.mounted(); }
  void publish(QList<LiveTranscriptSegment> segments);
  void applySplit(const SplitResult& result, std::optional<double> confidence);
  // The cloud path's intake: the event folded into the live transcript, its new finals stored.
  void applyCloudFold(const TranscriptEvent& event);
  // The cloud path's forced split: a draft with text becomes a final line.
  void foldDraftAsFinal();
  void appendStoreStep(LiveTranscriptSegment segment, std::optional<double> confidence);
  void appendUpdateStep(LiveTranscriptSegment old, QString joined);
  static QCoro::Task<void> runStoreStep(Owner owner, LiveTranscript* transcript, LiveTranscriptSegment segment,
                                        std::optional<double> confidence);
  static QCoro::Task<void> runUpdateStep(Owner owner, LiveTranscript* transcript, LiveTranscriptSegment old,
                                         QString joined);
  QCoro::Task<void> storeSegment(LiveTranscriptSegment segment, std::optional<double> confidence);
  QCoro::Task<void> updateJoined(LiveTranscriptSegment old, QString joined);
  void setMarkCorrecting(qint64 id, bool correcting);

  std::shared_ptr<LectureWrites> writes_;
  const Session& session_;
  Show show_;
  RecordingSessionEnvironment::SpeakerOfSpan speakerOfSpan_;
  RecordingSessionEnvironment::CorrectGrammar correctGrammar_;
  UtteranceSplitter splitter_;
  qint64 lastStartMs_ = 0;
  QString lastSpeaker_;
  CaptureWriteChain chain_;
};
