#pragma once

#include "data/repositories/recording_repository.h"
#include "data/repositories/transcript_repository.h"
#include "platform/speaker_audio/native_speaker_audio.h"
#include "services/speech/speakers/composite_speaker_embedding.h"
#include "services/speech/speakers/online_speaker_cluster.h"

#include <QCoroTask>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

// One segment handed to the offline clustering: its id and the key of its stored label, if any.
struct SpeakerRefineInput {
  qint64 segmentId = 0;
  std::optional<QString> previousKey;

  bool operator==(const SpeakerRefineInput&) const = default;
};

// The labels the offline clustering gives, by segment id ("Speaker " + key, or "Unknown").
struct SpeakerRefineResult {
  std::map<qint64, QString> labels;
};

// Gives transcript segments speaker labels: live segments one at a time while recording, and all
// segments of a finished recording again by clustering them offline, keeping the previous letters where
// the clusters agree with them. Live calls come from the UI thread in segment order.
class SpeakerDiarizationService {
 public:
  SpeakerDiarizationService(std::shared_ptr<CompositeSpeakerEmbedding> embedding,
                            std::shared_ptr<NativeSpeakerAudio> audio, std::shared_ptr<TranscriptRepository> transcripts,
                            std::shared_ptr<RecordingRepository> recordings);

  // Starts a recording: forgets the live speakers and the engine choice, resets the live audio (its
  // failure is ignored) and starts choosing an engine without waiting.
  QCoro::Task<void> beginSession();

  // The label of the live segment between the two positions: "Speaker " + key, or "Unknown".
  QCoro::Task<QString> assignLive(qint64 startMs, qint64 endMs);

  // Clusters every segment of the recording again and writes the labels in one batch; the number of
  // segments relabelled, 0 when nothing was written. Without labelSingle a single speaker writes nothing.
  // Database failures reach the caller.
  QCoro::Task<int> refineRecording(qint64 recordingId, bool labelSingle = true);

  // The offline clustering on its own: embeddings parallel to the inputs (none for a segment without).
  static SpeakerRefineResult refineEmbeddings(const std::vector<std::optional<std::vector<double>>>& embeddings,
                                              const std::vector<SpeakerRefineInput>& inputs, double threshold);

 private:
  std::shared_ptr<CompositeSpeakerEmbedding> embedding_;
  std::shared_ptr<NativeSpeakerAudio> audio_;
  std::shared_ptr<TranscriptRepository> transcripts_;
  std::shared_ptr<RecordingRepository> recordings_;
  OnlineSpeakerCluster cluster_;
};
