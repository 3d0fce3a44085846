// Reading the duration of a recording through a temporary libmpv player (AudioPlaybackService::
// probeDurationSec), as lecture merge and the course hub do for every clip: 30 WAV files and 30 MP3
// files, beside reading the WAV headers alone (WavPcm::inspectFile), the floor of any duration read.
// Each benchmark reports "ms_per_file"; the aim for the player is under 50 ms.
//
// The files live under build/bench-data/playback and stay there between runs; the MP3 files are made
// with ffmpeg (skipped when it is not installed).

#include "bench_await.h"
#include "platform/player/mpv_audio_player.h"
#include "services/audio/audio_playback_service.h"
#include "services/audio/wav_pcm.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <exception>
#include <optional>
#include <type_traits>

namespace {

constexpr int kFiles = 30;

QString dataDir() { return QStringLiteral(TALLOWIN_BUILD_DIR "/bench-data/playback"); }

using bench::await;

QCoro::Task<QString> asGiven(QString path) { co_return path; }

// 30 WAV files of the application's format, 20 to 78 s long.
QStringList wavFiles() {
  QDir().mkpath(dataDir());
  QStringList paths;
  for (int i = 0; i < kFiles; ++i) {
    const QString path = dataDir() + QStringLiteral("/clip_%1.wav").arg(i);
    const qint64 dataBytes = (20 + 2 * i) * WavPcm::byteRate;
    if (!QFile::exists(path)) {
      QFile out(path);
      if (!out.open(QIODevice::WriteOnly)) return {};
      out.write(WavPcm::header(dataBytes));
      QByteArray samples(dataBytes, Qt::Uninitialized);
      for (qint64 b = 0; b < dataBytes; ++b) samples[b] = static_cast<char>((b * 37) ^ (b >> 9));
      out.write(samples);
    }
    paths.append(path);
  }
  return paths;
}

// The same clips as MP3 files; empty without ffmpeg.
QStringList mp3Files(const QStringList& wavs) {
  if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) return {};
  QStringList paths;
  for (const QString& wav : wavs) {
    QString mp3 = wav;
    mp3.replace(QStringLiteral(".wav"), QStringLiteral(".mp3"));
    if (!QFile::exists(mp3)) {
      QProcess ffmpeg;
      ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                              QStringLiteral("-i"), wav, QStringLiteral("-b:a"), QStringLiteral("64k"), mp3});
      if (!ffmpeg.waitForFinished(60'000) || ffmpeg.exitCode() != 0) return {};
    }
    paths.append(mp3);
  }
  return paths;
}

void reportPerFile(benchmark::State& state, qint64 files, double totalMs) {
  state.counters["ms_per_file"] = totalMs / static_cast<double>(files);
}

void probeAll(benchmark::State& state, const QStringList& paths) {
  if (paths.isEmpty()) {
    state.SkipWithError("no input files (ffmpeg missing for MP3)");
    return;
  }
  if (const auto error = MpvAudioPlayer::libraryError()) {
    state.SkipWithError(error->toStdString().c_str());
    return;
  }
  const auto makePlayer = [] {
    MpvAudioPlayerOptions options;
    options.audioOutput = QStringLiteral("null");
    return std::make_unique<MpvAudioPlayer>(options);
  };
  double totalMs = 0;
  qint64 files = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    for (const QString& path : paths) {
      const int seconds = await(AudioPlaybackService::probeDurationSec(path, makePlayer, asGiven));
      if (seconds <= 0) state.SkipWithError("a file gave no duration");
    }
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    state.SetIterationTime(ms / 1000.0);
    totalMs += ms;
    files += paths.size();
  }
  reportPerFile(state, files, totalMs);
}

void BM_ProbeWav(benchmark::State& state) { probeAll(state, wavFiles()); }

void BM_ProbeMp3(benchmark::State& state) { probeAll(state, mp3Files(wavFiles())); }

void BM_InspectWavHeaders(benchmark::State& state) {
  const QStringList paths = wavFiles();
  double totalMs = 0;
  qint64 files = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    for (const QString& path : paths) {
      const auto info = await(WavPcm::inspectFile(path));
      benchmark::DoNotOptimize(info);
    }
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    state.SetIterationTime(ms / 1000.0);
    totalMs += ms;
    files += paths.size();
  }
  reportPerFile(state, files, totalMs);
}

BENCHMARK(BM_ProbeWav)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProbeMp3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InspectWavHeaders)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
