// Merging two 90-minute app-PCM lectures with 1,080 transcript segments each (one segment every 5 s),
// beside a plain copy of the same audio bytes on the same disk. Reports the merge's speed as a share of
// the copy's ("of_copy", aim: 0.67 or more, that is at most 1.5 times the copy's time) and how far the
// peak resident memory rose above where it started ("peak_rss_rise_MB": a few MB whatever the length).
//
// The data root lives under build/bench-data/merge (the same disk as the build); the two source WAVs stay
// there between runs. Each timed merge starts from a new database file and a recordings folder without
// earlier merged files.

#include "bench_await.h"
#include "core/clock.h"
#include "data/app_database.h"
#include "services/audio/pcm_tee_writer.h"
#include "services/audio/wav_pcm.h"
#include "services/lectures/lecture_merge_service.h"
#include "services/storage/app_data_dir.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// Measures lecture merging and its audio join against copying the same two WAV files. Each
// benchmark calls prepareRoot(), which points the data folders at the bench directory and creates
// the sources if needed, so each can also run alone. The copy time is shared through
// measuredCopySeconds: the plain copy sets it, and the others measure it themselves if it is still
// unset. Removing old output and refilling the database happen while timing is paused, and
// report() turns the summed seconds into the counters.
constexpr qint64 kLectureMs = 90LL * 60 * 1000;
constexpr qint64 kLectureBytes = kLectureMs / 1000 * WavPcm::byteRate;  // 172,800,000
constexpr int kSegments = 1080;

// The macro must expand to a string literal, because it is joined with the literal after it at
// compile time.
QString benchDir() { return QStringLiteral(TALLOWIN_BUILD_DIR "/bench-data/merge"); }
QString supportDir() { return benchDir() + QStringLiteral("/Support"); }
QString recordingsDir() { return supportDir() + QStringLiteral("/recordings"); }
QString sourcePath(int n) { return recordingsDir() + QStringLiteral("/rec_%1.wav").arg(n); }

using bench::await;

long procStatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  }
  return 0;
}

void resetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

void makeSource(int n) {
  QDir().mkpath(recordingsDir());
  // A source of the right data size is kept, which saves writing 172.8 MB again. Only the size is
  // compared, so after a change to the byte pattern below the old files must be deleted by hand.
  const auto info = WavPcm::inspectFileNow(sourcePath(n));
  if (info && info->dataBytes == kLectureBytes) return;
  PcmTeeWriter writer(sourcePath(n));
  writer.open();
  QByteArray block(WavPcm::blockBytes, '\0');
  for (qint64 written = 0; written < kLectureBytes; written += block.size()) {
    for (int i = 0; i < block.size(); i += 2) {
      // Fills byte pairs from their position in the file, with `n` shifting the first byte so the
      // two lectures differ. At offset 504 the pair index is 252: the first byte is 252 % 251 + n,
      // which is 2 for lecture 1 and 3 for lecture 2, and the second is 252 % 127 = 125.
      block[i] = static_cast<char>((written + i) / 2 % 251 + n);
      block[i + 1] = static_cast<char>((written + i) / 2 % 127);
    }
    // The last block is cut to what is left, so the data ends at exactly kLectureBytes; the size
    // check above and the merge check rely on that.
    writer.add(QByteArrayView(block).first(std::min<qint64>(block.size(), kLectureBytes - written)));
  }
  writer.close();
}

void prepareRoot() {
  const QString documents = benchDir() + QStringLiteral("/Documents");
  QDir().mkpath(documents);
  AppDataDir::resetForTesting();
  AppDataDir::setFolderLookupForTesting([documents] { return PlatformFolders{documents, supportDir()}; });
  makeSource(1);
  makeSource(2);
  // Awaited here so that finding the data folder is done before a benchmark starts its clock.
  await(AppDataDir::path());
}

// The pattern also matches merged_join.wav from BM_JoinOnly, and leaves the rec_ sources alone.
// The merge check counts files with this prefix, so a leftover would make it fail.
void removeMergedFiles() {
  for (const QString& name : QDir(recordingsDir()).entryList({QStringLiteral("merged_*")}, QDir::Files)) {
    QFile::remove(recordingsDir() + QLatin1Char('/') + name);
  }
}

// A new database with the two lectures of one course and their segments; returns their ids.
QCoro::Task<void> fillLectures(DatabaseTables& db, QList<qint64>* ids) {
  const QDateTime created = QDateTime::fromSecsSinceEpoch(1'690'000'000);
  for (int n = 1; n <= 2; ++n) {
    RecordingsCompanion::InsertOptions options;
    // This relative path must name the same file as sourcePath(n), since the merge finds its audio
    // through the row.
    options.audioPath = QStringLiteral("recordings/rec_%1.wav").arg(n);
    options.durationSec = kLectureMs / 1000;
    const RecordingsCompanion row = RecordingsCompanion::insert(1, 1, QStringLiteral("Lecture %1").arg(n),
                                                                QStringLiteral("audio"), created.addDays(n), options);
    const qint64 id = co_await db.recordings().insert(row);
    // Ids are appended in lecture order, which is the order later handed to mergeLectures.
    ids->append(id);
    co_await db.lectureCourses().insert(LectureCoursesCompanion::insert(id, 1));
    for (int s = 0; s < kSegments; ++s) {
      TranscriptSegmentsCompanion::InsertOptions segment;
      // The last segment runs from 5,395,000 to 5,399,800 ms, inside the 5,400,000 ms of the
      // lecture.
      segment.endMs = qint64(s) * 5000 + 4800;
      co_await db.transcriptSegments().insert(
          TranscriptSegmentsCompanion::insert(id, qint64(s) * 5000, QStringLiteral("segment text"), segment));
    }
  }
}

std::shared_ptr<AppDatabase> freshDatabase(QList<qint64>& ids) {
  const QString file = benchDir() + QStringLiteral("/merge.sqlite");
  // The side files go with the database: a log left by an interrupted run belongs to the old file
  // and must not be applied to the new one.
  for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")}) QFile::remove(file + suffix);
  AppDatabase::PathSource path = [file]() -> QCoro::Task<QString> { co_return file; };
  auto database = std::make_shared<AppDatabase>(std::move(path));
  ids.clear();
  QList<qint64>* out = &ids;
  // The lambda is no coroutine itself; it passes the pointer by value into fillLectures, whose
  // frame keeps it. `ids` outlives the work because await returns only when the unit is done.
  const AppDatabase::UnitOfWork<void> fill = [out](DatabaseTables& db) { return fillLectures(db, out); };
  await(database->runUnit(fill));
  return database;
}

// Mean seconds for copying both sources, shared by the benchmarks; 0 means not measured yet.
double measuredCopySeconds = 0;

double copyBoth() {
  QElapsedTimer timer;
  timer.start();
  for (int n = 1; n <= 2; ++n) {
    std::filesystem::copy_file(sourcePath(n).toStdString(), (benchDir() + QStringLiteral("/copy_%1.wav").arg(n)).toStdString(),
                               std::filesystem::copy_options::overwrite_existing);
  }
  return timer.nsecsElapsed() / 1e9;
}

void removeCopies() {
  for (int n = 1; n <= 2; ++n) QFile::remove(benchDir() + QStringLiteral("/copy_%1.wav").arg(n));
}

// Measures at most once: three rounds, each writing to new files, then the stored mean. The last
// round's copies stay on disk, so callers remove them afterwards.
double copySeconds() {
  if (measuredCopySeconds == 0) {
    double total = 0;
    for (int i = 0; i < 3; ++i) {
      removeCopies();
      total += copyBoth();
    }
    measuredCopySeconds = total / 3;
  }
  return measuredCopySeconds;
}

void report(benchmark::State& state, double seconds, long rssBeforeKb) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kLectureBytes);
  // `seconds` is the sum over all iterations. With a copy of 0.4 s and three merges taking 1.8 s
  // together, one merge takes 0.6 s and the share is 0.67. For BM_PlainCopy it comes out as 1,
  // because the copy is compared with itself.
  state.counters["of_copy"] = copySeconds() / (seconds / static_cast<double>(state.iterations()));
  state.counters["peak_rss_rise_MB"] = (procStatusKb("VmHWM:") - rssBeforeKb) / 1024.0;
}

void BM_PlainCopy(benchmark::State& state) {
  prepareRoot();
  resetPeakRss();
  const long before = procStatusKb("VmRSS:");
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    removeCopies();
    state.ResumeTiming();
    seconds += copyBoth();
  }
  measuredCopySeconds = seconds / static_cast<double>(state.iterations());
  removeCopies();
  report(state, seconds, before);
}

void BM_MergeLectures(benchmark::State& state) {
  prepareRoot();
  // Called before the peak is reset, so that if a copy still has to be measured, its memory and
  // disk traffic do not fall into the merge's figures. report() then finds the stored value.
  copySeconds();
  removeCopies();
  resetPeakRss();
  const long before = procStatusKb("VmRSS:");
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    removeMergedFiles();
    QList<qint64> ids;
    // A new database for each round, because the previous one already contains a merged lecture.
    std::shared_ptr<AppDatabase> database = freshDatabase(ids);
    LectureMergeService service(database, [](QString) -> QCoro::Task<int> { co_return 0; });
    state.ResumeTiming();
    QElapsedTimer timer;
    timer.start();
    const qint64 merged = await(service.mergeLectures(1, ids, QString()));
    seconds += timer.nsecsElapsed() / 1e9;
    state.PauseTiming();
    // Checked with the timing paused: there must be exactly one merged WAV, holding 345,600,000
    // data bytes, the sum of both sources. Otherwise the run is marked as an error and not as a
    // fast merge.
    const auto files = QDir(recordingsDir()).entryList({QStringLiteral("merged_*.wav")}, QDir::Files);
    const auto info = files.size() == 1 ? WavPcm::inspectFileNow(recordingsDir() + QLatin1Char('/') + files[0])
                                        : std::nullopt;
    if (merged <= 0 || !info || info->dataBytes != 2 * kLectureBytes) state.SkipWithError("the merge lost bytes");
    // Closed before the next round deletes the database file.
    database->close();
    state.ResumeTiming();
  }
  removeMergedFiles();
  report(state, seconds, before);
}

// The audio join of the merge alone, to tell the file work from the database work.
void BM_JoinOnly(benchmark::State& state) {
  prepareRoot();
  copySeconds();
  removeCopies();
  QList<WavConcatEntry> entries;
  entries << WavConcatEntry::file(sourcePath(1)) << WavConcatEntry::file(sourcePath(2));
  // The merged_ prefix lets removeMergedFiles() clear this output before each round and at the
  // end.
  const QString out = recordingsDir() + QStringLiteral("/merged_join.wav");
  resetPeakRss();
  const long before = procStatusKb("VmRSS:");
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    removeMergedFiles();
    state.ResumeTiming();
    QElapsedTimer timer;
    timer.start();
    WavPcm::concatEntriesNow(entries, out);
    seconds += timer.nsecsElapsed() / 1e9;
  }
  removeMergedFiles();
  report(state, seconds, before);
}

// Registered first so that its mean serves as the yardstick for the two below. Real time is used
// because the merge may wait on the disk or on other threads, which the calling thread's CPU time
// would not show.
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_JoinOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MergeLectures)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Created before the benchmarks run, since prepareRoot() and the merge block on an event loop
  // through await.
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
