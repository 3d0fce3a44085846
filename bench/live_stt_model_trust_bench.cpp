// The check a recording's start makes of a model set in a model root other accounts can write
// (LiveSttModel::checkForLoad, run on a worker thread while the UI thread waits for it):
// - this account's own set, at its second start (the single-account case): the rule is looked at (a few
//   opens and status calls along the path) and every file's size; nothing is read or hashed.
//   Aim: under one millisecond, 0 files hashed.
// - a set the administrators installed: its first check hashes every file once per process; a later one
//   hashes nothing. Aim: the first under one second of processor time for the largest set.
//
// The files are the SenseVoice set's catalogue sizes: sparse for this account's own set (nothing of it is
// read), pseudo-random bytes with their own digests for the administrators' one.

#include "services/speech/models/live_stt_account_folder.h"
#include "services/speech/models/live_stt_file_digest.h"
#include "services/speech/models/live_stt_model.h"

#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

namespace {

struct RootOnDisk {
  QTemporaryDir dir;
  QHash<QString, LiveSttPublishedFile> published;  // of the administrators' set
  // The shared root in the maker's folder in ProgramData, beside which the own folder lies.
  QString root() const { return dir.filePath(QStringLiteral("pd/Tallowin/penwick")); }
  QString ownSet() const { return liveSttAccountFolder(root()) + QStringLiteral("/live_sensevoice"); }
  QString sharedSet() const { return root() + QStringLiteral("/live_sensevoice"); }
};

[[noreturn]] void fail(const QString& what) {
  std::fprintf(stderr, "%s\n", qPrintable(what));
  std::exit(1);
}

// Both sets at the catalogue's sizes, written once per run.
const RootOnDisk& rootOnDisk() {
  static RootOnDisk* made = [] {
    auto* disk = new RootOnDisk;
    if (!QDir().mkpath(disk->ownSet()) || !QDir().mkpath(disk->sharedSet())) fail(QStringLiteral("cannot make the root"));
    ::chmod(QFile::encodeName(liveSttAccountFolder(disk->root())).constData(), 0700);
    QRandomGenerator random(7);
    for (const QString& name : LiveSttModel::fileNames(LiveSttEngine::senseVoice)) {
      const qint64 size = liveSttPublishedFile(LiveSttEngine::senseVoice, name)->bytes;
      QFile own(QDir(disk->ownSet()).filePath(name));
      if (!own.open(QIODevice::WriteOnly) || !own.resize(size)) fail(QStringLiteral("cannot write ") + own.fileName());
      own.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                         QFileDevice::ReadOther);
      QFile out(QDir(disk->sharedSet()).filePath(name));
      if (!out.open(QIODevice::WriteOnly)) fail(QStringLiteral("cannot write ") + out.fileName());
      QCryptographicHash digest(QCryptographicHash::Sha256);
      QByteArray block(1 << 20, Qt::Uninitialized);
      for (qint64 written = 0; written < size;) {
        const qint64 n = std::min<qint64>(block.size(), size - written);
        random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        out.write(block.constData(), n);
        digest.addData(QByteArrayView(block.constData(), n));
        written += n;
      }
      out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                         QFileDevice::ReadOther);
      disk->published.insert(name, LiveSttPublishedFile{size, digest.result().toHex()});
    }
    return disk;
  }();
  return *made;
}

// The start's check of the set in `folder`, as WorkerBackendFactory::start makes it.
void checkSet(benchmark::State& state, const QString& folder, bool catalogue) {
  const RootOnDisk& disk = rootOnDisk();
  LiveSttPaths paths = LiveSttPaths::inFolder(LiveSttEngine::senseVoice, folder);
  paths.onlyTrusted = true;
  const auto published = [&disk, catalogue](LiveSttEngine engine, const QString& name) {
    return catalogue ? liveSttPublishedFile(engine, name) : std::optional<LiveSttPublishedFile>(disk.published.value(name));
  };
  std::vector<model_trust::ModelFileReader> held;
  if (const auto failed = LiveSttModel::checkForLoad(paths, disk.root(), held, published)) {
    state.SkipWithError(failed->what());
  }
}

// A second start of this account's own set: nothing is read.
void BM_SecondStartOfThisAccountsOwnSet(benchmark::State& state) {
  rootOnDisk();
  const int before = liveSttFilesHashed();
  for (auto _ : state) checkSet(state, rootOnDisk().ownSet(), true);
  state.counters["files_hashed"] = liveSttFilesHashed() - before;
}
BENCHMARK(BM_SecondStartOfThisAccountsOwnSet)->Unit(benchmark::kMicrosecond);

// The first check of the administrators' set in this process: every file is hashed.
void BM_FirstCheckOfTheAdministratorsSet(benchmark::State& state) {
  rootOnDisk();
  const int before = liveSttFilesHashed();
  for (auto _ : state) checkSet(state, rootOnDisk().sharedSet(), false);
  state.counters["files_hashed"] = liveSttFilesHashed() - before;
  state.SetBytesProcessed(240'193'589);
}
BENCHMARK(BM_FirstCheckOfTheAdministratorsSet)->Unit(benchmark::kMillisecond)->Iterations(1);

// A later check of that set in the same process: nothing is read again.
void BM_LaterCheckOfTheAdministratorsSet(benchmark::State& state) {
  rootOnDisk();
  checkSet(state, rootOnDisk().sharedSet(), false);
  const int before = liveSttFilesHashed();
  for (auto _ : state) checkSet(state, rootOnDisk().sharedSet(), false);
  state.counters["files_hashed"] = liveSttFilesHashed() - before;
}
BENCHMARK(BM_LaterCheckOfTheAdministratorsSet)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
