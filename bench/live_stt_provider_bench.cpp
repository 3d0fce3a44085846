// Live transcription cost: 30 minutes of app PCM through LiveSttSpeechProvider::attachPcm into the
// worker's test build (instant decoder), against the Silero voice-activity detector alone on the same
// PCM in the same run (the floor: the worker cannot be faster than its detector).
// Aims: "ratio" (provider time / floor time) at 1.5 or better; "max_backlog_share" below 1 (the backlog
// never full, so no audio was dropped); "rss_rise_MB" flat (a few MB) over the 30 minutes.

#include "bench_await.h"
#include "services/audio/wav_pcm.h"
#include "services/speech/live/live_stt_speech_provider.h"
#include "services/speech/live/worker_backend_factory.h"
#include "services/speech/models/live_stt_model.h"
#include "sherpa_runtime.h"
#include "voice_detector.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr qsizetype kChunkBytes = 3200;  // 100 ms of app PCM, as the capture delivers it
constexpr qint64 kBytesPerMinute = 16000 * 2 * 60;

const QString kDataDir = QStringLiteral(TALLOWIN_BUILD_DIR "/data");
const QString kVadModel = kDataDir + QStringLiteral("/assets/vad/silero_vad.onnx");

long rssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

using bench::await;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::exit(1);
}

// One spoken sentence (espeak-ng, resampled to 16 kHz) followed by 3 s of silence, repeated to fill
// `minutes`: about half of the audio is speech, as in a lecture with pauses.
QByteArray lecturePcm(int minutes) {
  QProcess espeak;
  espeak.start(QStringLiteral("espeak-ng"),
               {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("--stdout"),
                QStringLiteral("Today we look at how the heart moves blood through the body, one chamber at a time.")});
  if (!espeak.waitForFinished(20000) || espeak.exitCode() != 0) fail("espeak-ng could not be run");
  const QByteArray wav = espeak.readAllStandardOutput();
  const std::optional<WavInfo> info = WavPcm::parseInfo(wav, wav.size());
  if (!info || info->sampleRate <= 0) fail("espeak-ng wrote no WAV audio");
  const qsizetype sourceCount = info->dataBytes / 2;
  const auto sample = [&](qsizetype i) { return qFromLittleEndian<qint16>(wav.constData() + info->dataOffset + 2 * i); };
  const qsizetype count = sourceCount * 16000 / info->sampleRate;
  QByteArray sentence(count * 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < count; ++i) {
    const qsizetype at = std::min(sourceCount - 1, i * info->sampleRate / 16000);
    qToLittleEndian<qint16>(sample(at), sentence.data() + 2 * i);
  }
  const QByteArray block = sentence + QByteArray(3 * 32000, '\0');
  QByteArray pcm;
  pcm.reserve(minutes * kBytesPerMinute + block.size());
  while (pcm.size() < minutes * kBytesPerMinute) pcm += block;
  pcm.truncate(minutes * kBytesPerMinute);
  return pcm;
}

// The floor's time in this run, for the ratio.
double floorSeconds = 0;

const QByteArray& pcm30() {
  static const QByteArray pcm = lecturePcm(30);
  return pcm;
}

// The floor: the detector alone, fed the same chunks converted to floats, its segments taken.
void BM_VoiceDetectorAlone(benchmark::State& state) {
  const std::unique_ptr<SherpaRuntime> runtime = SherpaRuntime::load(SherpaRuntime::libraryPathIn(kDataDir));
  const QByteArray& pcm = pcm30();
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    VoiceDetector detector(*runtime, kVadModel);
    std::vector<float> samples(kChunkBytes / 2);
    qint64 segments = 0;
    for (qsizetype at = 0; at + kChunkBytes <= pcm.size(); at += kChunkBytes) {
      for (qsizetype i = 0; i < kChunkBytes / 2; ++i) {
        samples[size_t(i)] = qFromLittleEndian<qint16>(pcm.constData() + at + 2 * i) / 32768.0f;
      }
      detector.acceptWaveform(samples.data(), static_cast<int32_t>(samples.size()));
      while (!detector.empty()) {
        detector.takeFront();
        ++segments;
      }
    }
    detector.flush();
    while (!detector.empty()) {
      detector.takeFront();
      ++segments;
    }
    floorSeconds = clock.nsecsElapsed() / 1e9;
    state.counters["segments"] = static_cast<double>(segments);
  }
}

class PcmSource : public QObject {
  Q_OBJECT
 signals:
  void chunk(const QByteArray& pcm);
};

void BM_ProviderWithWorker(benchmark::State& state) {
  QTemporaryDir models;
  const QDir folder(models.filePath(LiveSttModel::folderName(LiveSttEngine::whisperBase)));
  QDir().mkpath(folder.path());
  for (const QString& name : LiveSttModel::fileNames(LiveSttEngine::whisperBase)) {
    if (name == QLatin1String("silero_vad.onnx")) {
      QFile::copy(kVadModel, folder.filePath(name));
    } else {
      QFile file(folder.filePath(name));
      if (!file.open(QIODevice::WriteOnly)) fail("cannot write the placeholder model files");
      file.write("placeholder, not a model\n");
    }
  }
  const QByteArray& pcm = pcm30();

  for (auto _ : state) {
    WorkerBackendFactory::Options backends;
    backends.modelRoot = [root = models.path()]() -> QCoro::Task<QString> { co_return root; };
    backends.worker.program = QStringLiteral(TALLOWIN_FAKE_LIVE_STT_WORKER);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TALLOWIN_FAKE_DECODER_SCRIPT"), QStringLiteral("text:x"));
    backends.worker.environment = environment;
    LiveSttSpeechProvider::Options options;
    options.backends = std::make_shared<WorkerBackendFactory>(std::move(backends));
    auto provider = LiveSttSpeechProvider::create(std::move(options));
    PcmSource source;
    await(provider->initialize(QStringLiteral("en-US")));
    provider->attachPcm(PcmSignal(&source, &PcmSource::chunk), 0);
    auto stream = provider->startListening();
    qint64 results = 0;
    QObject::connect(stream.get(), &TranscriptStream::transcript, [&](const TranscriptEvent&) { ++results; });
    while (!provider->hasBackend()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    // Chunks go out as fast as the worker takes them: a new one whenever less than half of the backlog
    // bound is in flight.
    const long startKb = rssKb();
    long maxKb = startKb;
    qint64 maxBacklog = 0;
    QElapsedTimer clock;
    clock.start();
    for (qsizetype at = 0; at + kChunkBytes <= pcm.size(); at += kChunkBytes) {
      while (provider->backlogBytes() > LiveSttSpeechProvider::maxBacklogBytes / 2) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      }
      emit source.chunk(QByteArray(pcm.constData() + at, kChunkBytes));
      maxBacklog = std::max(maxBacklog, provider->backlogBytes());
      if (at % (5 * kBytesPerMinute) == 0) maxKb = std::max(maxKb, rssKb());  // every 5 minutes of audio
      QCoreApplication::processEvents();
    }
    await(provider->stopListening());
    const double seconds = clock.nsecsElapsed() / 1e9;
    maxKb = std::max(maxKb, rssKb());

    state.SetIterationTime(seconds);
    state.counters["results"] = static_cast<double>(results);
    state.counters["max_backlog_share"] = static_cast<double>(maxBacklog) / LiveSttSpeechProvider::maxBacklogBytes;
    state.counters["rss_rise_MB"] = (maxKb - startKb) / 1024.0;
    state.counters["speed_x"] = 30 * 60 / seconds;
    if (floorSeconds > 0) state.counters["ratio"] = seconds / floorSeconds;
    if (results == 0) state.SkipWithError("no results came back");
  }
}

BENCHMARK(BM_VoiceDetectorAlone)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ProviderWithWorker)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

#include "live_stt_provider_bench.moc"
