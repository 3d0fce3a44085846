/*
 * Gives segments speaker labels along two paths that share one embedding engine. Live, a slice of
 * audio is cut down to its speech, embedded and matched against cluster_, which carries the
 * speakers from call to call until beginSession clears it. Offline, refineRecording embeds the
 * stored segments one after another, has refineEmbeddings cluster them on the thread pool and
 * writes the labels back in one batch. Both paths treat a failed audio slice as no samples.
 */
#include "services/speech/speakers/speaker_diarization_service.h"

#include "core/log_categories.h"
#include "services/speech/speakers/speaker_clustering.h"
#include "services/speech/speakers/speaker_labels.h"
#include "services/storage/audio_path_service.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <set>

namespace {

constexpr qint64 kSamplesPerMs = 16;
// One second at 16 kHz; in refineRecording a segment with less speech gets no vector of its own
// and takes its key from a neighbour.
constexpr std::size_t kMinEmbeddingSamples = 16000;
// Replaces the length of a segment whose end is not after its start: 4000 to 4000 is read as 4000
// to 5500.
constexpr qint64 kOpenSegmentSliceMs = 1500;

}  // namespace

SpeakerDiarizationService::SpeakerDiarizationService(std::shared_ptr<CompositeSpeakerEmbedding> embedding,
                                                     std::shared_ptr<NativeSpeakerAudio> audio,
                                                     std::shared_ptr<TranscriptRepository> transcripts,
                                                     std::shared_ptr<RecordingRepository> recordings)
    : embedding_(std::move(embedding)),
      audio_(std::move(audio)),
      transcripts_(std::move(transcripts)),
      recordings_(std::move(recordings)) {}

QCoro::Task<void> SpeakerDiarizationService::beginSession() {
  // Cleared before the first co_await, so a segment that arrives while the audio reset is pending
  // does not meet the speakers of the previous session.
  cluster_.reset();
  embedding_->forgetEngine();
  try {
    co_await audio_->resetLive();
  } catch (const std::exception& error) {
    qCDebug(lcSpeaker) << "live speaker audio not reset:" << error.what();
  }
  // Choosing the engine may download its model; the live path works with the fallback meanwhile.
  QCoro::Task<bool> choosing = embedding_->ensureReady();
}

QCoro::Task<QString> SpeakerDiarizationService::assignLive(qint64 startMs, qint64 endMs) {
  std::optional<std::vector<float>> samples;
  try {
    samples = co_await audio_->liveSlice(startMs, endMs);
  } catch (const std::exception&) {
    samples.reset();
  }
  std::vector<float> speech;
  if (samples) speech = speechOnly(*samples);
  // Computed before the samples are moved away below; 24,000 samples make 1500 ms, and a failed or
  // silent slice makes 0.
  const auto speechMs = static_cast<int>(static_cast<qint64>(speech.size()) / kSamplesPerMs);
  std::optional<std::vector<double>> embedding;
  if (speechMs >= OnlineSpeakerCluster::kMinSpeechMs) embedding = co_await embedding_->extract(std::move(speech));
  // Called even without an embedding, so the cluster decides what a short or silent segment gets.
  const std::optional<QString> key = cluster_.assign(speechMs, embedding, embedding_->matchThreshold());
  co_return SpeakerLabels::display(key);
}

QCoro::Task<int> SpeakerDiarizationService::refineRecording(qint64 recordingId, bool labelSingle) {
  const std::optional<Recording> recording = co_await recordings_->getRecordingById(recordingId);
  if (!recording || recording->audioPath().isEmpty()) co_return 0;
  const QString path = co_await AudioPathService::resolvePath(recording->audioPath());
  const std::vector<TranscriptSegment> segments = co_await transcripts_->getSegmentsByRecording(recordingId);
  if (segments.empty()) co_return 0;

  embedding_->forgetEngine();
  // Awaited here, unlike in beginSession: similarities only mean something between vectors of the
  // same engine, so the choice is made before the loop starts.
  co_await embedding_->ensureReady();

  std::vector<SpeakerRefineInput> inputs;
  std::vector<std::optional<std::vector<double>>> embeddings;
  for (const TranscriptSegment& segment : segments) {
    const qint64 endMs = segment.endMs() > segment.startMs() ? segment.endMs() : segment.startMs() + kOpenSegmentSliceMs;
    std::optional<std::vector<float>> samples;
    try {
      samples = co_await audio_->fileSlice(path, segment.startMs(), endMs);
    } catch (const std::exception&) {
      samples.reset();
    }
    // A segment without audio is left out and keeps its stored label; one with audio but too
    // little speech stays in without a vector.
    if (!samples || samples->empty()) continue;
    std::vector<float> speech = speechOnly(*samples);
    std::optional<std::vector<double>> embedding;
    if (speech.size() >= kMinEmbeddingSamples) embedding = co_await embedding_->extract(std::move(speech));
    inputs.push_back(SpeakerRefineInput{segment.id(), SpeakerLabels::keyOf(segment.speakerName())});
    embeddings.push_back(std::move(embedding));
  }
  if (inputs.empty()) co_return 0;

  const double threshold = embedding_->matchThreshold();
  // The clustering runs on the thread pool over its own copies of the inputs.
  const QFuture<SpeakerRefineResult> clustering = QtConcurrent::run(
      [inputs, embeddings, threshold] { return refineEmbeddings(embeddings, inputs, threshold); });
  const SpeakerRefineResult result = co_await clustering;
  if (result.labels.empty()) co_return 0;
  std::set<QString> distinct;
  for (const auto& [id, label] : result.labels) distinct.insert(label);
  // Labels are counted after inheritance, so segments without a vector do not add a speaker.
  if (!labelSingle && distinct.size() < 2) co_return 0;
  co_await transcripts_->updateSpeakerNames(result.labels);
  co_return static_cast<int>(result.labels.size());
}

SpeakerRefineResult SpeakerDiarizationService::refineEmbeddings(
    const std::vector<std::optional<std::vector<double>>>& embeddings, const std::vector<SpeakerRefineInput>& inputs,
    double threshold) {
  if (inputs.empty() || inputs.size() != embeddings.size()) return {};
  std::vector<std::size_t> withEmbedding;
  for (std::size_t i = 0; i < embeddings.size(); ++i) {
    if (embeddings[i]) withEmbedding.push_back(i);
  }
  if (withEmbedding.empty()) return {};
  std::vector<std::vector<double>> vectors;
  std::vector<std::optional<QString>> previous;
  for (std::size_t i : withEmbedding) {
    vectors.push_back(*embeddings[i]);
    previous.push_back(inputs[i].previousKey);
  }
  const std::vector<QString> clusterKeys = alignClusterKeys(agglomerativeCluster(vectors, threshold), previous);
  std::vector<std::optional<QString>> keys(inputs.size());
  // Maps compact positions back to segments: with vectors for segments 0 and 2 only,
  // clusterKeys[1] lands in keys[2], and segment 1 then inherits the key of segment 0.
  for (std::size_t n = 0; n < withEmbedding.size(); ++n) keys[withEmbedding[n]] = clusterKeys[n];
  keys = fillInheritedKeys(std::move(keys));
  SpeakerRefineResult result;
  for (std::size_t i = 0; i < inputs.size(); ++i) result.labels[inputs[i].segmentId] = SpeakerLabels::display(keys[i]);
  return result;
}
