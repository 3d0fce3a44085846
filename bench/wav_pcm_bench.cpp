// Splitting a 2-hour recording (230 MB) into 60-second pieces and joining the pieces again, beside a
// plain copy of the same file on the same disk. Each benchmark reports its throughput, its speed as a
// share of the copy's ("of_copy", aim: 0.8 or more) and how far its peak resident memory rose above
// where it started ("peak_rss_rise_MB": constant memory means a few MB whatever the length).
//
// The files live under build/bench-data/wav (the same disk as the build) and stay there between runs.
// Every output is removed before its timed run, as a real split goes to a fresh folder: overwriting a
// file makes ext4 flush it on close, which would measure the disk rather than the code.

#include "services/audio/pcm_tee_writer.h"
#include "services/audio/wav_pcm.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr qint64 kTwoHoursBytes = 2LL * 3600 * WavPcm::byteRate;  // 230,400,000

QString dataDir() { return QStringLiteral(TALLOWIN_BUILD_DIR "/bench-data/wav"); }
QString sourcePath() { return dataDir() + QStringLiteral("/two_hours.wav"); }

// Reads a "VmXXX:   1234 kB" line of /proc/self/status, in kB.
long procStatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  }
  return 0;
}

// Resets the peak resident size to the current one (Linux 4.0 and later).
void resetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

void makeSource() {
  QDir().mkpath(dataDir());
  const auto info = WavPcm::inspectFileNow(sourcePath());
  if (info && info->dataBytes == kTwoHoursBytes) return;
  PcmTeeWriter writer(sourcePath());
  writer.open();
  QByteArray block(WavPcm::blockBytes, '\0');
  for (qint64 written = 0; written < kTwoHoursBytes; written += block.size()) {
    for (int i = 0; i < block.size(); i += 2) {
      block[i] = static_cast<char>((written + i) / 2 % 251);
      block[i + 1] = static_cast<char>((written + i) / 2 % 127);
    }
    writer.add(QByteArrayView(block).first(std::min<qint64>(block.size(), kTwoHoursBytes - written)));
  }
  writer.close();
}

// Seconds of one plain copy of the source file, on average: measured by BM_PlainCopy, or here when
// that benchmark was filtered out.
double measuredCopySeconds = 0;

double copySeconds() {
  if (measuredCopySeconds == 0) {
    double total = 0;
    for (int i = 0; i < 3; ++i) {
      QFile::remove(dataDir() + "/copy.wav");
      QElapsedTimer timer;
      timer.start();
      std::filesystem::copy_file(sourcePath().toStdString(), (dataDir() + "/copy.wav").toStdString(),
                                 std::filesystem::copy_options::overwrite_existing);
      total += timer.nsecsElapsed() / 1e9;
    }
    measuredCopySeconds = total / 3;
  }
  return measuredCopySeconds;
}

void report(benchmark::State& state, double seconds, long rssBeforeKb) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTwoHoursBytes);
  state.counters["of_copy"] = copySeconds() / (seconds / static_cast<double>(state.iterations()));
  state.counters["peak_rss_rise_MB"] = (procStatusKb("VmHWM:") - rssBeforeKb) / 1024.0;
}

void BM_PlainCopy(benchmark::State& state) {
  makeSource();
  resetPeakRss();
  const long before = procStatusKb("VmRSS:");
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(dataDir() + "/copy.wav");
    state.ResumeTiming();
    QElapsedTimer timer;
    timer.start();
    std::filesystem::copy_file(sourcePath().toStdString(), (dataDir() + "/copy.wav").toStdString(),
                               std::filesystem::copy_options::overwrite_existing);
    seconds += timer.nsecsElapsed() / 1e9;
  }
  measuredCopySeconds = seconds / static_cast<double>(state.iterations());
  report(state, seconds, before);
}

void BM_SplitForStt(benchmark::State& state) {
  makeSource();
  copySeconds();
  resetPeakRss();
  const long before = procStatusKb("VmRSS:");
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QDir(dataDir() + "/pieces").removeRecursively();
    state.ResumeTiming();
    QElapsedTimer timer;
    timer.start();
    const auto pieces = WavPcm::splitForSttNow(sourcePath(), dataDir() + "/pieces");
    seconds += timer.nsecsElapsed() / 1e9;
    if (pieces.size() != 120) state.SkipWithError("expected 120 pieces");
  }
  report(state, seconds, before);
}

void BM_JoinPieces(benchmark::State& state) {
  makeSource();
  copySeconds();
  const auto pieces = WavPcm::splitForSttNow(sourcePath(), dataDir() + "/pieces");
  QList<WavConcatEntry> entries;
  for (const WavChunk& piece : pieces) entries.append(WavConcatEntry::file(piece.path));
  resetPeakRss();
  const long before = procStatusKb("VmRSS:");
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(dataDir() + "/joined.wav");
    state.ResumeTiming();
    QElapsedTimer timer;
    timer.start();
    WavPcm::concatEntriesNow(entries, dataDir() + "/joined.wav");
    seconds += timer.nsecsElapsed() / 1e9;
  }
  const auto joined = WavPcm::inspectFileNow(dataDir() + "/joined.wav");
  if (!joined || joined->dataBytes != kTwoHoursBytes) state.SkipWithError("the join lost bytes");
  report(state, seconds, before);
}

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_SplitForStt)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_JoinPieces)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
