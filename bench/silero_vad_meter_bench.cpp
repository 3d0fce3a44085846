// The voiced-time meter's cost: 10 minutes of speech with pauses in 100 ms chunks through
// SileroVadMeter (its detector in the detector-only "live-stt" worker, one request per chunk), against
// the same detector and count in this process on the same chunks in the same run.
// Aim: "speed_x" (audio seconds per second of wall time) of the meter at 50 or better; "ratio" (meter
// time / in-process time) shows what the worker's round trips cost. Both must measure the same voiced
// time ("voiced_s").

#include "bench_await.h"
#include "services/audio/wav_pcm.h"
#include "services/speech/cloud/silero_vad_meter.h"
#include "sherpa_runtime.h"
#include "voice_detector.h"
#include "voiced_time_counter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

constexpr qsizetype kChunkBytes = 3200;  // 100 ms, as the capture delivers it
constexpr int kMinutes = 10;
constexpr qint64 kBytesPerMinute = 32'000 * 60;

const QString kDataDir = QStringLiteral(TALLOWIN_BUILD_DIR "/data");
const QString kVadModel = kDataDir + QStringLiteral("/assets/vad/silero_vad.onnx");

using bench::await;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::exit(1);
}

// One spoken sentence (espeak-ng, resampled to 16 kHz) and 2 s of silence, repeated for ten minutes.
QByteArray lecturePcm() {
  QProcess espeak;
  espeak.start(QStringLiteral("espeak-ng"),
               {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("--stdout"),
                QStringLiteral("A limit describes the value a function approaches as its input gets close.")});
  if (!espeak.waitForFinished(20000) || espeak.exitCode() != 0) fail("espeak-ng could not be run");
  const QByteArray wav = espeak.readAllStandardOutput();
  const std::optional<WavInfo> info = WavPcm::parseInfo(wav, wav.size());
  if (!info || info->sampleRate <= 0) fail("espeak-ng wrote no WAV audio");
  const qsizetype sourceCount = info->dataBytes / 2;
  const qsizetype count = sourceCount * 16000 / info->sampleRate;
  QByteArray sentence(count * 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < count; ++i) {
    const qsizetype at = std::min(sourceCount - 1, i * info->sampleRate / 16000);
    qToLittleEndian<qint16>(qFromLittleEndian<qint16>(wav.constData() + info->dataOffset + 2 * at),
                            sentence.data() + 2 * i);
  }
  const QByteArray block = sentence + QByteArray(2 * 32'000, '\0');
  QByteArray pcm;
  while (pcm.size() < kMinutes * kBytesPerMinute) pcm += block;
  pcm.truncate(kMinutes * kBytesPerMinute);
  return pcm;
}

const QByteArray& pcm10() {
  static const QByteArray pcm = lecturePcm();
  return pcm;
}

double inProcessSeconds = 0;
qint64 inProcessVoicedMs = -1;

// The same detector and count inside this process: the floor the worker adds its round trips to.
void BM_DetectorInProcess(benchmark::State& state) {
  const std::unique_ptr<SherpaRuntime> runtime = SherpaRuntime::load(SherpaRuntime::libraryPathIn(kDataDir));
  const QByteArray& pcm = pcm10();
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    VoiceDetector detector(*runtime, kVadModel, DetectorUse::meter);
    VoicedTimeCounter counter({[&detector](const float* samples, int count) {
                                 detector.acceptWaveform(samples, count);
                                 return detector.detected();
                               },
                               [&detector] {
                                 while (!detector.empty()) detector.takeFront();
                               }});
    qint64 voiced = 0;
    for (qsizetype at = 0; at + kChunkBytes <= pcm.size(); at += kChunkBytes) {
      voiced += counter.measure(QByteArray(pcm.constData() + at, kChunkBytes));
    }
    inProcessSeconds = clock.nsecsElapsed() / 1e9;
    inProcessVoicedMs = voiced;
    state.SetIterationTime(inProcessSeconds);
    state.counters["voiced_s"] = voiced / 1000.0;
    state.counters["speed_x"] = kMinutes * 60 / inProcessSeconds;
  }
}

void BM_MeterThroughWorker(benchmark::State& state) {
  QTemporaryDir models;
  QDir().mkpath(models.filePath(QLatin1String(SileroVadMeter::kFolderName)));
  if (!QFile::copy(kVadModel, models.filePath(QStringLiteral("vad_models/silero_vad.onnx")))) fail("no model");
  const QByteArray& pcm = pcm10();
  for (auto _ : state) {
    SileroVadMeterOptions options;
    options.modelRoot = [root = models.path()]() -> QCoro::Task<QString> { co_return root; };
    options.worker.program = kDataDir + QStringLiteral("/live-stt-worker");
    SileroVadMeter meter(options);
    await(meter.prepare());
    if (!meter.ready()) fail("the meter's worker did not start");
    QElapsedTimer clock;
    clock.start();
    qint64 voiced = 0;
    for (qsizetype at = 0; at + kChunkBytes <= pcm.size(); at += kChunkBytes) {
      voiced += await(meter.voicedMs(QByteArray(pcm.constData() + at, kChunkBytes)));
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    await(meter.close());
    state.SetIterationTime(seconds);
    state.counters["voiced_s"] = voiced / 1000.0;
    state.counters["speed_x"] = kMinutes * 60 / seconds;
    if (inProcessSeconds > 0) state.counters["ratio"] = seconds / inProcessSeconds;
    if (inProcessVoicedMs >= 0 && voiced != inProcessVoicedMs) state.SkipWithError("the worker measured another voiced time");
  }
}

BENCHMARK(BM_DetectorInProcess)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
BENCHMARK(BM_MeterThroughWorker)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
