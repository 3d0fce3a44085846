// Speaker separation as a service: the offline clustering on made-up embeddings, live assignment and the
// refinement of a recording on a real database with a fake speaker audio source, and the platform's
// source, which has no audio.

#include "services/speech/speakers/speaker_diarization_service.h"
#include "data/app_database.h"
#include "platform/speaker_audio/unavailable_speaker_audio.h"
#include "services/storage/audio_path_service.h"
#include "support/await.h"
#include "support/fake_http_server.h"
#include "support/temp_database.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using test_support::awaitTask;
using test_support::FakeHttpServer;
using test_support::RecordedRequest;
using test_support::ScriptedResponse;

namespace {

using Embedding = std::optional<std::vector<double>>;

// The optional lets a key stand beside std::nullopt in the case tables. fromLatin1 reads one byte
// as one character, so pass ASCII letters only.
std::optional<QString> key(const char* letter) { return QString::fromLatin1(letter); }

// The vectors used are either identical or at right angles, so no case hangs on a borderline
// similarity.
TEST(SpeakerRefineEmbeddings, ClustersAlignsAndFillsGaps) {
  const std::vector<double> one = {1, 0, 0}, two = {0, 1, 0};
  // `embeddings` and `inputs` run in parallel by index, while `labels` is keyed by the id in each
  // input. An empty map means that no segment gets a label.
  struct Case {
    const char* name;
    std::vector<Embedding> embeddings;
    std::vector<SpeakerRefineInput> inputs;
    std::map<qint64, QString> labels;
  };
  // Lists of unequal length give no labels at all, rather than labels for the part they share. In
  // the shared-B case the second voice has two of the three segments and keeps B, so the first
  // voice moves to the free letter A. In the gap case 12 lies between A at 11 and B at 13 and
  // takes the earlier A, while 10 has nothing before it and takes A from 11.
  const std::vector<Case> cases = {
      {"nothing", {}, {}, {}},
      {"lists of different length", {one}, {{1, key("A")}, {2, key("A")}}, {}},
      {"no embedding at all", {std::nullopt, std::nullopt}, {{1, key("A")}, {2, std::nullopt}}, {}},
      {"one voice takes the majority previous key",
       {one, one, one}, {{1, key("C")}, {2, key("D")}, {3, key("D")}},
       {{1, "Speaker D"}, {2, "Speaker D"}, {3, "Speaker D"}}},
      {"one voice without previous keys is A", {one, one}, {{1, std::nullopt}, {2, std::nullopt}},
       {{1, "Speaker A"}, {2, "Speaker A"}}},
      {"both voices were B: the larger keeps it",
       {one, two, two}, {{1, key("B")}, {2, key("B")}, {3, key("B")}},
       {{1, "Speaker A"}, {2, "Speaker B"}, {3, "Speaker B"}}},
      {"gaps take the nearest earlier key, the later one at the start",
       {std::nullopt, one, std::nullopt, two, std::nullopt},
       {{10, std::nullopt}, {11, key("A")}, {12, std::nullopt}, {13, key("B")}, {14, std::nullopt}},
       {{10, "Speaker A"}, {11, "Speaker A"}, {12, "Speaker A"}, {13, "Speaker B"}, {14, "Speaker B"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpeakerDiarizationService::refineEmbeddings(c.embeddings, c.inputs, 0.9).labels, c.labels) << c.name;
  }
}

// A sine tone of the given length at a steady loudness: every frame counts as speech.
std::vector<float> tone(qint64 ms, double hz = 220.0) {
  // 16 samples make a millisecond at 16 kHz, so 1,500 ms gives 24,000 samples. A length of 0 gives
  // an empty vector; a negative one would turn into a huge size in the cast, so the end must not
  // lie before the start.
  std::vector<float> samples(static_cast<std::size_t>(ms * 16));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * hz * static_cast<double>(i) / 16000.0));
  }
  return samples;
}

// Answers slices from a table by start position (none for a start it does not know) and records the
// requests.
class FakeSpeakerAudio final : public NativeSpeakerAudio {
 public:
  // An empty path marks a live request, a filled one a file request.
  struct Request {
    QString path;
    qint64 startMs;
    qint64 endMs;
  };

  // Unlike fileSlice, this has audio for any range, as long as the range itself and always the
  // same tone, so successive live slices sound like one voice.
  QCoro::Task<std::optional<std::vector<float>>> liveSlice(qint64 startMs, qint64 endMs) override {
    requests.push_back({QString(), startMs, endMs});
    co_return tone(endMs - startMs);
  }
  QCoro::Task<std::optional<std::vector<float>>> fileSlice(QString path, qint64 startMs, qint64 endMs) override {
    // The request is recorded before the lookup, so ranges without audio show up in `requests`
    // too.
    requests.push_back({path, startMs, endMs});
    // Only the start is looked up. The samples returned have the length stored in the table,
    // whatever end was asked for.
    const auto found = slices.find(startMs);
    if (found == slices.end()) co_return std::nullopt;
    co_return found->second;
  }
  QCoro::Task<void> resetLive() override {
    ++resets;
    co_return;
  }

  // Keyed by start in milliseconds and not by path, so recordings whose segments start at the same
  // time share an entry.
  std::map<qint64, std::vector<float>> slices;
  std::vector<Request> requests;
  int resets = 0;
};

class SpeakerDiarizationServiceTest : public test_support::TempDatabaseTest {
 protected:
  // The choice of engine is forced here: the server answers 404 to each request, so the first
  // engine of the composite never gets its model and the spectral one is left. This keeps the
  // tests independent of a real model download.
  void SetUp() override {
    TempDatabaseTest::SetUp();
    // The CAM++ model cannot be had, so the spectral engine is chosen.
    ASSERT_TRUE(server_.listen());
    server_.setHandler([](const RecordedRequest&) { return ScriptedResponse::withStatus(404); });
    SherpaSpeakerEmbeddingOptions options;
    options.source = server_.url(QStringLiteral("/models/campplus.onnx"));
    const QString modelRoot = tempPath(QStringLiteral("models"));
    // The path is captured by value because the callback is called after SetUp has returned.
    options.modelRoot = [modelRoot]() -> QCoro::Task<QString> { co_return modelRoot; };
    embedding_ = std::make_shared<CompositeSpeakerEmbedding>(std::make_shared<SherpaSpeakerEmbedding>(options),
                                                             std::make_shared<SpectralSpeakerEmbedding>());
    db_ = openDatabase();
    transcripts_ = std::make_shared<TranscriptRepository>(db_);
    recordings_ = std::make_shared<RecordingRepository>(db_);
  }

  // The audio source is a parameter so that a test can put the platform's source in place of the
  // fake. Services built in one test share the embedding engine and the repositories, but each is
  // a new object.
  SpeakerDiarizationService service(std::shared_ptr<NativeSpeakerAudio> audio) {
    return SpeakerDiarizationService(embedding_, std::move(audio), transcripts_, recordings_);
  }

  // Returns the id of the new row. A null QString gives a recording without an audio path, which
  // refinement must skip.
  qint64 addRecording(const QString& audioPath) {
    RecordingsCompanion::InsertOptions options;
    options.audioPath = audioPath;
    const QDateTime created(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    return awaitTask(db_->recordings().insert(
        RecordingsCompanion::insert(3, 4, QStringLiteral("Lecture"), QStringLiteral("audio"), created, options)));
  }
  qint64 addSegment(qint64 recordingId, qint64 startMs, qint64 endMs, const QString& speaker) {
    return awaitTask(db_->transcriptSegments().insert(TranscriptSegmentsCompanion::insert(
        recordingId, startMs, QStringLiteral("text"), {.speakerName = speaker, .endMs = endMs})));
  }
  // Names come in the order the repository returns the segments. The tests add segments by
  // ascending start, and their expected lists follow that order.
  std::vector<QString> speakers(qint64 recordingId) {
    std::vector<QString> names;
    for (const TranscriptSegment& segment : awaitTask(transcripts_->getSegmentsByRecording(recordingId))) {
      names.push_back(segment.speakerName());
    }
    return names;
  }

  FakeHttpServer server_;
  std::shared_ptr<CompositeSpeakerEmbedding> embedding_;
  std::shared_ptr<AppDatabase> db_;
  std::shared_ptr<TranscriptRepository> transcripts_;
  std::shared_ptr<RecordingRepository> recordings_;
  std::shared_ptr<FakeSpeakerAudio> audio_ = std::make_shared<FakeSpeakerAudio>();
};

// Every segment gets the same tone, so all embeddings agree and each case has a single speaker.
TEST_F(SpeakerDiarizationServiceTest, RefinementWritesOneBatchOrNothing) {
  struct Case {
    const char* name;
    bool labelSingle;
    std::vector<QString> before;
    int written;
    std::vector<QString> after;
  };
  const QString a = "Speaker A", b = "Speaker B", c = "說話者 C", u = "Unknown";
  // The count covers all segments of the batch, not just those whose speaker changes: in the
  // second case C outvotes B two to one, and the two segments that already had key C are rewritten
  // from the older form to "Speaker C", giving 3.
  const std::vector<Case> cases = {
      {"a single speaker is not written without labelSingle", false, {b, u, c}, 0, {b, u, c}},
      {"a single speaker takes the majority previous key", true, {b, c, c}, 3, {"Speaker C", "Speaker C", "Speaker C"}},
      {"a single speaker without previous keys is A", true, {u, u, u}, 3, {a, a, a}},
  };
  for (const Case& c : cases) {
    // A recording per case keeps the previous labels of one case out of the majority of the next.
    const qint64 recording = addRecording(QStringLiteral("recordings/%1.wav").arg(c.name));
    for (std::size_t i = 0; i < c.before.size(); ++i) {
      // The slice must be stored under the segment's own start, or the fake answers that there is
      // no audio.
      addSegment(recording, 10'000 * static_cast<qint64>(i), 10'000 * static_cast<qint64>(i) + 1'500, c.before[i]);
      audio_->slices[10'000 * static_cast<qint64>(i)] = tone(1'500);
    }
    SpeakerDiarizationService diarization = service(audio_);
    EXPECT_EQ(awaitTask(diarization.refineRecording(recording, c.labelSingle)), c.written) << c.name;
    EXPECT_EQ(speakers(recording), c.after) << c.name;
  }
}

// The segments at 2,000 and 8,000 ms form one voice whose only previous key is D. The 600 ms
// segment has nothing before it and takes D from the later one. The segment without audio keeps B
// and is not counted, hence 3 written out of 4.
TEST_F(SpeakerDiarizationServiceTest, RefinementSlicesEachSegmentAndSkipsThoseWithoutAudio) {
  const qint64 recording = addRecording(QStringLiteral("recordings/lecture.wav"));
  addSegment(recording, 0, 600, QStringLiteral("Unknown"));         // too short for an embedding: inherits
  addSegment(recording, 2'000, 2'000, QStringLiteral("Speaker D"));  // open end: sliced for 1,500 ms
  addSegment(recording, 5'000, 6'200, QStringLiteral("Speaker B"));  // no audio: left as it is
  addSegment(recording, 8'000, 9'500, QStringLiteral("Unknown"));
  // 5,000 is left out of the table, so the request for that segment finds no audio.
  audio_->slices = {{0, tone(600)}, {2'000, tone(1'500)}, {8'000, tone(1'500)}};
  SpeakerDiarizationService diarization = service(audio_);

  EXPECT_EQ(awaitTask(diarization.refineRecording(recording, true)), 3);
  EXPECT_EQ(speakers(recording), (std::vector<QString>{"Speaker D", "Speaker D", "Speaker B", "Speaker D"}));
  const QString path = awaitTask(AudioPathService::resolvePath(QStringLiteral("recordings/lecture.wav")));
  // Fatal, because the loop below indexes `requests` by the expected ranges.
  ASSERT_EQ(audio_->requests.size(), 4u);
  const std::vector<std::pair<qint64, qint64>> ranges = {{0, 600}, {2'000, 3'500}, {5'000, 6'200}, {8'000, 9'500}};
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    EXPECT_EQ(audio_->requests[i].path, path);
    EXPECT_EQ(std::make_pair(audio_->requests[i].startMs, audio_->requests[i].endMs), ranges[i]) << i;
  }
  // The requests were only compared with `path`; this shows that they carried an absolute path and
  // not the relative one stored in the database.
  EXPECT_TRUE(path.startsWith(QLatin1Char('/'))) << path.toStdString();
}

// labelSingle is true throughout, so a zero cannot come from the rule that leaves a single speaker
// unwritten.
TEST_F(SpeakerDiarizationServiceTest, RefinementWithNothingToDoReturnsZero) {
  const qint64 withoutPath = addRecording(QString());
  addSegment(withoutPath, 0, 1'500, QStringLiteral("Unknown"));
  const qint64 withoutSegments = addRecording(QStringLiteral("recordings/empty.wav"));
  const qint64 withoutAudio = addRecording(QStringLiteral("recordings/silent.wav"));
  addSegment(withoutAudio, 0, 1'500, QStringLiteral("Unknown"));
  audio_->slices[0] = std::vector<float>(24'000, 0.0f);  // silence: no speech, no embedding
  SpeakerDiarizationService diarization = service(audio_);
  // 999 is an id that was never added, which must also give 0 and not an error.
  for (qint64 id : {withoutPath, withoutSegments, withoutAudio, qint64{999}}) {
    EXPECT_EQ(awaitTask(diarization.refineRecording(id, true)), 0) << id;
  }
  EXPECT_EQ(speakers(withoutAudio), std::vector<QString>{QStringLiteral("Unknown")});
  EXPECT_EQ(audio_->requests.size(), 1u);  // only the recording with a path and segments was sliced
}

// A 900 ms slice can be matched to a known speaker but cannot open one: it is Unknown at first,
// and Speaker A once the 1,200 ms slice has opened A. The empty slice at 4,000 keeps the current
// speaker.
TEST_F(SpeakerDiarizationServiceTest, LiveAssignmentOpensSpeakersAndRestartsPerSession) {
  SpeakerDiarizationService diarization = service(audio_);
  awaitTask(diarization.beginSession());
  EXPECT_EQ(audio_->resets, 1);
  // Waiting for a request before calling ensureReady shows that beginSession itself started the
  // model download.
  ASSERT_TRUE(test_support::waitUntil([&] { return !server_.requests().empty(); }));
  awaitTask(embedding_->ensureReady());  // the choice begun by the session: the spectral engine
  EXPECT_EQ(awaitTask(diarization.assignLive(0, 900)), QStringLiteral("Unknown"));
  EXPECT_EQ(awaitTask(diarization.assignLive(1'000, 2'200)), QStringLiteral("Speaker A"));
  EXPECT_EQ(awaitTask(diarization.assignLive(3'000, 3'900)), QStringLiteral("Speaker A"));
  EXPECT_EQ(awaitTask(diarization.assignLive(4'000, 4'000)), QStringLiteral("Speaker A"));  // no samples

  awaitTask(diarization.beginSession());
  awaitTask(embedding_->ensureReady());
  EXPECT_EQ(audio_->resets, 2);
  // The same short slice is Unknown again, so the second session has forgotten Speaker A.
  EXPECT_EQ(awaitTask(diarization.assignLive(0, 900)), QStringLiteral("Unknown"));
}

// The live slice of 5,000 ms is well over the length that opens a speaker with the fake source,
// and labelSingle is true, so the unchanged labels come from the missing audio alone.
TEST_F(SpeakerDiarizationServiceTest, ThePlatformSourceLeavesEveryLabelAsItIs) {
  const qint64 recording = addRecording(QStringLiteral("recordings/lecture.wav"));
  addSegment(recording, 0, 1'500, QStringLiteral("Speaker B"));
  addSegment(recording, 2'000, 4'000, QStringLiteral("Unknown"));
  SpeakerDiarizationService diarization = service(std::make_shared<UnavailableSpeakerAudio>());
  awaitTask(diarization.beginSession());
  awaitTask(embedding_->ensureReady());
  EXPECT_EQ(awaitTask(diarization.assignLive(0, 5'000)), QStringLiteral("Unknown"));
  EXPECT_EQ(awaitTask(diarization.refineRecording(recording, true)), 0);
  EXPECT_EQ(speakers(recording), (std::vector<QString>{QStringLiteral("Speaker B"), QStringLiteral("Unknown")}));
}

}  // namespace
