// Live transcription with a real model: 10 minutes of espeak-ng speech through LiveSttSpeechProvider into
// the shipped "live-stt" worker, beside the same model decoding the same audio in this process without
// the application (the floor: the worker's own detector and recogniser, called directly) in one run.
// Opt-in: runs only when TALLOWIN_LIVE_STT_MODEL_DIR names a real Whisper set (tests/support/real_speech.h),
// else both report that they were skipped.
// Aims: "ratio" (pipeline time / floor time) at 1.2 or better; the worker's resident memory flat over
// the 10 minutes ("worker_rss_rise_MB", from the end of the first minute to the highest later reading).
// Both real-time factors ("rtf") are the time taken over the audio's 600 s.
//
// BM_RecallCorpus/<language> speaks the recall corpus (tests/speech/make_recall_corpus.sh, both voices of
// the language, 1.2 s between sentences) through the same pipeline and scores every sentence's finals
// against its text: "live_wer" (words; characters for Chinese), beside "reference_wer", the same model's
// reference decode of each whole sentence file by whisper-cli (greedy, as the worker decodes), and
// "wer_ratio" (live / reference; aim 1.2 or better). The reference needs TALLOWIN_WHISPER_SERVER (its
// whisper-cli) and the ggml model in the model folder; without them only the live figures are given.
// Run with --benchmark_filter=RecallCorpus for these alone; the decoders use 3 threads (the worker's
// recogniser its own count).

#include "bench_await.h"
#include "services/speech/live/live_stt_speech_provider.h"
#include "services/speech/live/worker_backend_factory.h"
#include "services/speech/models/live_stt_model.h"
#include "sherpa_decoder.h"
#include "sherpa_runtime.h"
#include "support/audio_fixtures.h"
#include "support/real_speech.h"
#include "whisper_engine.h"

#include <QHash>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr qsizetype kChunkBytes = 3200;  // 100 ms of app PCM, as the capture delivers it
constexpr qint64 kBytesPerMinute = 16000 * 2 * 60;
constexpr int kMinutes = 10;

const QString kDataDir = QStringLiteral(TALLOWIN_BUILD_DIR "/data");
const QString kVadModel = kDataDir + QStringLiteral("/assets/vad/silero_vad.onnx");

// Sentences of a lecture, each followed by 1.5 s of silence, cycled to fill the minutes.
const QStringList kSentences = {
    QStringLiteral("The lecture starts at nine and ends a little before eleven."),
    QStringLiteral("Today we look at how the heart moves blood through the body."),
    QStringLiteral("The right side of the heart sends blood to the lungs."),
    QStringLiteral("There the blood takes up oxygen and gives off carbon dioxide."),
    QStringLiteral("The left side pumps it out to the rest of the body."),
    QStringLiteral("Please read the second chapter of the book before next week."),
    QStringLiteral("The exam will ask you to draw the four chambers and their valves."),
    QStringLiteral("A valve that does not close lets blood flow back."),
    QStringLiteral("Doctors can hear that as a murmur with a stethoscope."),
    QStringLiteral("We will come back to the lungs on Thursday."),
};

long rssKbOf(const QString& pid) {
  std::ifstream status(QStringLiteral("/proc/%1/status").arg(pid).toStdString());
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// The process id of this process's child whose program is the worker; empty when there is none.
QString workerPid() {
  for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile children(QStringLiteral("/proc/self/task/%1/children").arg(task));
    if (!children.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& pid : children.readAll().split(' ')) {
      if (pid.trimmed().isEmpty()) continue;
      QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid.trimmed())));
      if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed().startsWith("live-stt-worker")) {
        return QString::fromLatin1(pid.trimmed());
      }
    }
  }
  return {};
}

using bench::await;

// The real set laid out in a model root as the application keeps it, and the 10 minutes of speech;
// `why` says what is missing.
struct Setup {
  QTemporaryDir root;
  std::optional<test_support::RealModelSet> set;
  LiveSttPaths paths;
  QByteArray pcm;
  qsizetype spokenSentences = 0;
  QString why;
};

Setup& setup() {
  static Setup* made = [] {
    auto* s = new Setup;
    s->set = test_support::findRealModelSet(&s->why);
    if (!s->set) return s;
    if (s->set->engine != LiveSttEngine::whisperBase) {
      s->why = QStringLiteral("English speech needs a Whisper set");
      s->set.reset();
      return s;
    }
    const std::optional<LiveSttPaths> paths = test_support::layOutModelRoot(*s->set, s->root.path(), kVadModel, &s->why);
    if (!paths) {
      s->set.reset();
      return s;
    }
    s->paths = *paths;
    QList<QByteArray> spoken;
    for (const QString& sentence : kSentences) {
      const QByteArray pcm = test_support::speechPcm(sentence, QStringLiteral("en+m3"));
      if (pcm.isEmpty()) {
        s->why = QStringLiteral("espeak-ng or sox could not be run");
        s->set.reset();
        return s;
      }
      spoken << pcm + QByteArray(48000, '\0');
    }
    s->pcm.reserve(kMinutes * kBytesPerMinute);
    for (qsizetype i = 0; s->pcm.size() < kMinutes * kBytesPerMinute; ++i, ++s->spokenSentences) {
      s->pcm += spoken.at(i % spoken.size());
    }
    s->pcm.truncate(kMinutes * kBytesPerMinute);
    return s;
  }();
  return *made;
}

double floorSeconds = 0;

// The floor: the worker's engine with the sherpa recogniser in this process, fed the same chunks.
void BM_RealModelInProcess(benchmark::State& state) {
  Setup& s = setup();
  if (!s.set) {
    state.SkipWithError(s.why.toStdString().c_str());
    return;
  }
  const std::unique_ptr<SherpaRuntime> runtime = SherpaRuntime::load(SherpaRuntime::libraryPathIn(kDataDir));
  for (auto _ : state) {
    qint64 results = 0;
    QElapsedTimer clock;
    clock.start();
    WhisperEngine engine(*runtime, s.paths, s.set->language, &SherpaDecoder::create,
                         [&](const LiveSttResult&) { ++results; });
    for (qsizetype at = 0; at + kChunkBytes <= s.pcm.size(); at += kChunkBytes) {
      engine.feed(QByteArray::fromRawData(s.pcm.constData() + at, kChunkBytes), at);
    }
    engine.flush();
    engine.close();
    floorSeconds = clock.nsecsElapsed() / 1e9;
    state.SetIterationTime(floorSeconds);
    state.counters["rtf"] = floorSeconds / (kMinutes * 60);
    state.counters["results"] = static_cast<double>(results);
    state.counters["sentences"] = static_cast<double>(s.spokenSentences);
  }
}

class PcmSource : public QObject {
  Q_OBJECT
 signals:
  void chunk(const QByteArray& pcm);
};

void BM_LivePipelineWithRealWorker(benchmark::State& state) {
  Setup& s = setup();
  if (!s.set) {
    state.SkipWithError(s.why.toStdString().c_str());
    return;
  }
  for (auto _ : state) {
    WorkerBackendFactory::Options backends;
    backends.modelRoot = [root = s.root.path()]() -> QCoro::Task<QString> { co_return root; };
    LiveSttSpeechProvider::Options options;
    options.backends = std::make_shared<WorkerBackendFactory>(std::move(backends));
    options.stopFlushLimit = std::chrono::minutes(10);  // the last segments must be decoded, not cut off
    auto provider = LiveSttSpeechProvider::create(std::move(options));
    PcmSource source;
    await(provider->initialize(QStringLiteral("en-US")));
    provider->attachPcm(PcmSignal(&source, &PcmSource::chunk), 0);
    auto stream = provider->startListening();
    qint64 results = 0;
    qint64 errors = 0;
    QObject::connect(stream.get(), &TranscriptStream::transcript, [&](const TranscriptEvent&) { ++results; });
    QObject::connect(stream.get(), &TranscriptStream::error, [&](const QString& m) {
      ++errors;
      std::fprintf(stderr, "stream error: %s\n", qPrintable(m));
    });
    while (!provider->hasBackend()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const QString pid = workerPid();

    // Chunks go out as fast as the worker takes them: a new one whenever less than half of the backlog
    // bound is in flight. The worker's memory is read at the end of every minute of audio.
    std::vector<long> minuteKb;
    qint64 maxBacklog = 0;
    QElapsedTimer clock;
    clock.start();
    for (qsizetype at = 0; at + kChunkBytes <= s.pcm.size(); at += kChunkBytes) {
      while (provider->backlogBytes() > LiveSttSpeechProvider::maxBacklogBytes / 2) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
      }
      emit source.chunk(QByteArray(s.pcm.constData() + at, kChunkBytes));
      maxBacklog = std::max(maxBacklog, provider->backlogBytes());
      if ((at + kChunkBytes) % kBytesPerMinute == 0 && !pid.isEmpty()) minuteKb.push_back(rssKbOf(pid));
      QCoreApplication::processEvents();
    }
    await(provider->stopListening());
    const double seconds = clock.nsecsElapsed() / 1e9;

    state.SetIterationTime(seconds);
    state.counters["rtf"] = seconds / (kMinutes * 60);
    state.counters["results"] = static_cast<double>(results);
    state.counters["errors"] = static_cast<double>(errors);
    state.counters["max_backlog_share"] = static_cast<double>(maxBacklog) / LiveSttSpeechProvider::maxBacklogBytes;
    if (floorSeconds > 0) state.counters["ratio"] = seconds / floorSeconds;
    if (minuteKb.size() >= 2) {
      const long highest = *std::max_element(minuteKb.begin() + 1, minuteKb.end());
      state.counters["worker_rss_1min_MB"] = minuteKb.front() / 1024.0;
      state.counters["worker_rss_rise_MB"] = (highest - minuteKb.front()) / 1024.0;
      std::string series;
      for (long kb : minuteKb) series += std::to_string(kb / 1024) + " ";
      std::fprintf(stderr, "worker RSS per minute of audio (MB): %s\n", series.c_str());
    } else {
      state.SkipWithError("the worker's memory could not be read");
    }
    if (results == 0) state.SkipWithError("no results came back");
  }
}

// The recall corpus through the pipeline, scored beside the reference decode.
void BM_RecallCorpus(benchmark::State& state, const QString& language, const QString& locale) {
  Setup& s = setup();
  if (!s.set) {
    state.SkipWithError(s.why.toStdString().c_str());
    return;
  }
  QString why;
  const auto corpus = test_support::loadRecallCorpus(QStringLiteral(TALLOWIN_SOURCE_DIR "/tests/speech/make_recall_corpus.sh"),
                                                     test_support::recallCorpusFolder(), &why);
  if (!corpus) {
    state.SkipWithError(why.toStdString().c_str());
    return;
  }
  QList<test_support::RecallSentence> sentences;
  for (const auto& sentence : *corpus) {
    if (sentence.language == language) sentences << sentence;
  }
  const QHash<QChar, QChar> traditional = test_support::traditionalCharacters(kDataDir + QStringLiteral("/assets/opencc/s2twp.txt"));
  std::vector<qint64> startsMs;
  const QByteArray pcm = test_support::recallRecording(sentences, 1000, 1200, &startsMs);

  for (auto _ : state) {
    WorkerBackendFactory::Options backends;
    backends.modelRoot = [root = s.root.path()]() -> QCoro::Task<QString> { co_return root; };
    LiveSttSpeechProvider::Options options;
    options.backends = std::make_shared<WorkerBackendFactory>(std::move(backends));
    options.stopFlushLimit = std::chrono::minutes(10);
    auto provider = LiveSttSpeechProvider::create(std::move(options));
    PcmSource source;
    await(provider->initialize(locale));
    provider->attachPcm(PcmSignal(&source, &PcmSource::chunk), 0);
    auto stream = provider->startListening();
    QList<QPair<qint64, QString>> finals;
    QObject::connect(stream.get(), &TranscriptStream::transcript,
                     [&](const TranscriptEvent& e) { finals.append({e.startMs.value_or(-1), e.text}); });
    while (!provider->hasBackend()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    QElapsedTimer clock;
    clock.start();
    for (qsizetype at = 0; at + kChunkBytes <= pcm.size(); at += kChunkBytes) {
      while (provider->backlogBytes() > LiveSttSpeechProvider::maxBacklogBytes / 2) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
      }
      emit source.chunk(QByteArray(pcm.constData() + at, kChunkBytes));
      QCoreApplication::processEvents();
    }
    await(provider->stopListening());
    const double seconds = clock.nsecsElapsed() / 1e9;
    const QStringList heard = test_support::transcriptsPerSentence(startsMs, finals, 500);

    std::optional<QStringList> reference;
    const QString cli = test_support::whisperCliProgram();
    const QString ggml = test_support::whisperCppModelIn(s.set->folder);
    if (!cli.isEmpty() && !ggml.isEmpty()) {
      QStringList files;
      for (const auto& sentence : sentences) files << sentence.wavFile;
      reference = test_support::referenceDecode(cli, ggml, language, files, &why);
      if (!reference) std::fprintf(stderr, "no reference decode: %s\n", qPrintable(why));
    }
    qsizetype units = 0, liveErrors = 0, referenceErrors = 0;
    for (qsizetype i = 0; i < sentences.size(); ++i) {
      const QStringList expected = test_support::scoringUnits(sentences[i].text, language, traditional);
      units += expected.size();
      liveErrors += test_support::editDistance(expected, test_support::scoringUnits(heard[i], language, traditional));
      if (reference) {
        referenceErrors += test_support::editDistance(expected, test_support::scoringUnits(reference->at(i), language, traditional));
      }
    }
    state.SetIterationTime(seconds);
    state.counters["rtf"] = seconds / (static_cast<double>(pcm.size()) / (16000 * 2));
    state.counters["sentences"] = static_cast<double>(sentences.size());
    state.counters["live_wer"] = static_cast<double>(liveErrors) / static_cast<double>(units);
    if (reference) {
      state.counters["reference_wer"] = static_cast<double>(referenceErrors) / static_cast<double>(units);
      if (referenceErrors > 0) state.counters["wer_ratio"] = static_cast<double>(liveErrors) / static_cast<double>(referenceErrors);
    }
  }
}

BENCHMARK_CAPTURE(BM_RecallCorpus, en, QStringLiteral("en"), QStringLiteral("en-US"))
    ->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_RecallCorpus, es, QStringLiteral("es"), QStringLiteral("es-ES"))
    ->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_RecallCorpus, zh, QStringLiteral("zh"), QStringLiteral("zh-CN"))
    ->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
BENCHMARK(BM_RealModelInProcess)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
BENCHMARK(BM_LivePipelineWithRealWorker)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

#include "live_stt_real_model_bench.moc"
