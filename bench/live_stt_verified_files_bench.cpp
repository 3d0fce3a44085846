// The check of a model set in a model root every user shares: the first check of the largest set (the
// SenseVoice set at its catalogue sizes, about 240 MB) hashes every file on a worker thread; a later check
// of the unchanged set (a recording's second start) only looks at the files' stamps in this account's
// record and hashes nothing.
// Aims: the first check under one second of processor time; a later one under a millisecond, 0 files hashed.
//
// The files are the catalogue's sizes of pseudo-random bytes (not a model), with their own digests.

#include "services/speech/live_stt_model.h"
#include "services/speech/live_stt_verified_files.h"

#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

struct SetOnDisk {
  QTemporaryDir dir;
  QHash<QString, LiveSttPublishedFile> published;
  QString folder() const { return dir.filePath(QStringLiteral("live_sensevoice")); }
};

// The SenseVoice set at its catalogue sizes, written once per run.
const SetOnDisk& setOnDisk() {
  static SetOnDisk* set = [] {
    auto* made = new SetOnDisk;
    QDir().mkpath(made->folder());
    QRandomGenerator random(7);
    for (const QString& name : LiveSttModel::fileNames(LiveSttEngine::senseVoice)) {
      const qint64 size = liveSttPublishedFile(LiveSttEngine::senseVoice, name)->bytes;
      QFile out(QDir(made->folder()).filePath(name));
      if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write the set under %s\n", qPrintable(made->folder()));
        std::exit(1);
      }
      QCryptographicHash digest(QCryptographicHash::Sha256);
      QByteArray block(1 << 20, Qt::Uninitialized);
      for (qint64 written = 0; written < size;) {
        const qint64 n = std::min<qint64>(block.size(), size - written);
        random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        out.write(block.constData(), n);
        digest.addData(QByteArrayView(block.constData(), n));
        written += n;
      }
      made->published.insert(name, LiveSttPublishedFile{size, digest.result().toHex()});
    }
    return made;
  }();
  return *set;
}

// Checks every file of the set as a recording's start does; the number of files found whole.
int checkSet(LiveSttVerifiedRecord& record) {
  const SetOnDisk& set = setOnDisk();
  int verified = 0;
  for (const QString& name : LiveSttModel::fileNames(LiveSttEngine::senseVoice)) {
    const LiveSttCheckedFile checked =
        liveSttCheckFile(QDir(set.folder()).filePath(name), set.published.value(name), record);
    verified += checked.check == LiveSttFileCheck::verified ? 1 : 0;
  }
  return verified;
}

// The first check: nothing is in the record, every file is read and hashed.
void BM_FirstCheckOfTheSenseVoiceSet(benchmark::State& state) {
  setOnDisk();
  int hashed = 0;
  for (auto _ : state) {
    LiveSttVerifiedRecord record{QString()};
    if (checkSet(record) != 3) state.SkipWithError("the set did not check out");
    hashed = record.hashed();
  }
  state.counters["files_hashed"] = hashed;
  state.SetBytesProcessed(state.iterations() * 240'193'589);
}
BENCHMARK(BM_FirstCheckOfTheSenseVoiceSet)->Unit(benchmark::kMillisecond)->Iterations(3);

// A later start: the record holds every file unchanged, so only the stamps are looked at.
void BM_LaterCheckOfTheUnchangedSet(benchmark::State& state) {
  LiveSttVerifiedRecord record{QString()};
  checkSet(record);
  const int before = record.hashed();
  for (auto _ : state) {
    if (checkSet(record) != 3) state.SkipWithError("the set did not check out");
  }
  state.counters["files_hashed"] = record.hashed() - before;
}
BENCHMARK(BM_LaterCheckOfTheUnchangedSet)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
