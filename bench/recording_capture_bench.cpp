// A simulated 3-hour capture at 100x speed: a fake recorder delivers one 100 ms chunk of app PCM per
// millisecond through the real RecordingService into a real WAV file, with a listener on the PCM
// stream as a speech provider would have. Resident
// memory is sampled every simulated ten minutes; flat memory means "rss_rise_MB" stays at a few MB
// however long the capture runs. The WAV file lands in build/bench-data/capture.
//
// The capture runs twice in one run: with the WAV header's sizes rewritten every second of audio (as
// the product does, second argument 1) and with the sizes written at the end only (0). The pace is
// fixed, so the cost of the rewrites shows in "cpu_s", the process's CPU time during the capture; the
// goal is at most 1.1 times the CPU time without them.

#include "bench_await.h"
#include "platform/recorder/audio_recorder.h"
#include "services/audio/background_capture.h"
#include "services/audio/recording_service.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <sys/resource.h>

#include <fstream>
#include <string>

namespace {

constexpr qint64 kChunkBytes = 3200;  // 100 ms of app PCM
constexpr double kSpeed = 100.0;

long rssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

using bench::await;

// Delivers chunks as fast as a microphone would at `kSpeed` times real time.
class FastRecorder final : public AudioRecorder {
 public:
  QCoro::Task<bool> hasPermission() override { co_return true; }
  QCoro::Task<void> startStream(RecordConfig) override { co_return; }
  QCoro::Task<void> pause() override { co_return; }
  QCoro::Task<void> resume() override { co_return; }
  QCoro::Task<void> stop() override { co_return; }
  QCoro::Task<double> currentAmplitudeDbfs() override { co_return -20.0; }
  void release() override {}

  void push(const QByteArray& chunk) { emit pcm(chunk); }
};

class NoKeepAwake final : public KeepAwake {
 public:
  void acquire() override {}
  void release() override {}
};

void BM_ThreeHourCaptureAtHundredfoldSpeed(benchmark::State& state) {
  const qint64 audioMinutes = state.range(0);
  const qint64 chunks = audioMinutes * 60 * 10;
  const bool headerRefresh = state.range(1) != 0;
  const QString root = QStringLiteral(TALLOWIN_BUILD_DIR "/bench-data/capture");
  QDir(root + "/recordings").removeRecursively();
  BackgroundCapture::setKeepAwake(std::make_shared<NoKeepAwake>());

  for (auto _ : state) {
    auto recorder = std::make_unique<FastRecorder>();
    FastRecorder* fake = recorder.get();
    RecordingService::Options options;
    options.dataRoot = [root]() -> QCoro::Task<QString> { co_return root; };
    if (!headerRefresh) options.wavHeaderRefreshBytes = 0;
    RecordingService service(std::move(recorder), std::move(options));
    qint64 heard = 0;
    QObject::connect(&service, &RecordingService::pcmChunk, [&](const QByteArray& chunk) { heard += chunk.size(); });

    const QString path = await(service.startRecording());
    QByteArray chunk(kChunkBytes, '\0');
    for (qint64 i = 0; i < kChunkBytes; i += 2) chunk[i] = static_cast<char>(i % 97);

    const long startKb = rssKb();
    const double startCpu = cpuSeconds();
    long maxKb = startKb;
    qint64 sent = 0;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      // Catch up with the pace: chunk n is due at n * 100 ms / kSpeed.
      const qint64 due = std::min<qint64>(chunks, static_cast<qint64>(clock.nsecsElapsed() / 1e6 * kSpeed / 100.0) + 1);
      while (sent < due) {
        chunk[0] = static_cast<char>(sent);  // a fresh buffer per chunk, as a device gives
        fake->push(QByteArray(chunk.constData(), chunk.size()));
        ++sent;
        if (sent % 6000 == 0) maxKb = std::max(maxKb, rssKb());  // every simulated 10 minutes
      }
      if (sent >= chunks) loop.quit();
    });
    tick.start(1);
    loop.exec();
    const auto result = await(service.stopRecording());
    const double usedCpu = cpuSeconds() - startCpu;
    maxKb = std::max(maxKb, rssKb());
    await(service.dispose());

    state.counters["audio_minutes"] = static_cast<double>(audioMinutes);
    state.counters["header_refresh"] = headerRefresh ? 1 : 0;
    state.counters["cpu_s"] = usedCpu;
    state.counters["speed_x"] = audioMinutes * 60.0 / (clock.nsecsElapsed() / 1e9);
    state.counters["rss_start_MB"] = startKb / 1024.0;
    state.counters["rss_max_MB"] = maxKb / 1024.0;
    state.counters["rss_rise_MB"] = (maxKb - startKb) / 1024.0;
    state.counters["wav_MB"] = QFileInfo(path).size() / 1e6;
    if (heard != chunks * kChunkBytes || result.duration.count() != audioMinutes * 60 * 1000) {
      state.SkipWithError("the capture lost audio");
    }
  }
  BackgroundCapture::setKeepAwake(nullptr);
}

BENCHMARK(BM_ThreeHourCaptureAtHundredfoldSpeed)
    ->Args({180, 0})
    ->Args({180, 1})
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
