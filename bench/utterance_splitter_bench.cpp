// Utterance splitter ingest time as the transcript grows. Every ingest compares the text with the lines
// emitted so far, so its cost grows with them; measured after 200 and after 2,000 emitted lines.
// Aim: one ingest under 2 ms at 2,000 emitted lines.

#include "features/recording/utterance_splitter.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <random>

namespace {

constexpr int kMaxChars = 120;

// Made-up words of 4 to 9 letters: no abbreviations, so every period ends a sentence.
class SentenceSource {
 public:
  QString next() {
    std::uniform_int_distribution<int> words(10, 18);
    QStringList sentence;
    for (int i = words(random_); i > 0; --i) sentence.append(word());
    sentence.first()[0] = sentence.first()[0].toUpper();
    return sentence.join(u' ') + u'.';
  }

 private:
  QString word() {
    static const QStringList syllables =
        QStringLiteral("ka lo mi ter sun dra ve pol ne ris").split(u' ');
    std::uniform_int_distribution<int> count(2, 3);
    std::uniform_int_distribution<int> pick(0, int(syllables.size()) - 1);
    QString out;
    for (int i = count(random_); i > 0; --i) out += syllables[pick(random_)];
    return out;
  }

  std::mt19937 random_{7};
};

// Feeds whole sentences as a partial recogniser would (each update repeats the cycle's text), three
// sentences per listen cycle, until `lines` lines were emitted.
struct Session {
  UtteranceSplitter splitter;
  SentenceSource source;
  QString cycle;
  int emitted = 0;

  explicit Session(int lines) {
    while (emitted < lines) {
      splitter.beginNewCycle();
      cycle.clear();
      for (int s = 0; s < 3; ++s) {
        cycle += (cycle.isEmpty() ? QString() : QStringLiteral(" ")) + source.next();
        emitted += int(splitter.ingest(cycle, kMaxChars).finals.size());
      }
    }
  }
};

// One typical listen cycle: a restart that repeats the cycle's last sentence, then word-by-word growth
// over two sentences with a withdrawn word. Reported per ingest.
void BM_IngestListenCycle(benchmark::State& state) {
  Session session(int(state.range(0)));
  const QString repeated = session.cycle.section(u'.', -2, -2).trimmed() + u'.';
  const QStringList words = (session.source.next() + u' ' + session.source.next()).split(u' ');
  std::vector<QString> updates;
  QString text = repeated;
  updates.push_back(text);
  for (const QString& word : words) {
    text += u' ' + word;
    updates.push_back(text);
    if (updates.size() == 10) updates.push_back(text.left(text.lastIndexOf(u' ')));  // withdrawn word
  }
  std::int64_t ingests = 0;
  for (auto _ : state) {
    state.PauseTiming();
    UtteranceSplitter splitter = session.splitter;
    state.ResumeTiming();
    splitter.beginNewCycle();
    for (const QString& update : updates) benchmark::DoNotOptimize(splitter.ingest(update, kMaxChars));
    ingests += std::int64_t(updates.size());
  }
  state.SetItemsProcessed(ingests);
  state.counters["us_per_ingest"] =
      benchmark::Counter(double(ingests), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                         benchmark::Counter::kIs1000);
}
BENCHMARK(BM_IngestListenCycle)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The costliest single ingest: the first text of a new cycle, stripped against every emitted line.
void BM_IngestFirstTextOfCycle(benchmark::State& state) {
  Session session(int(state.range(0)));
  const QString text = session.cycle.section(u'.', -2, -2).trimmed() + QStringLiteral(". ") + session.source.next();
  for (auto _ : state) {
    state.PauseTiming();
    UtteranceSplitter splitter = session.splitter;
    splitter.beginNewCycle();
    state.ResumeTiming();
    benchmark::DoNotOptimize(splitter.ingest(text, kMaxChars));
  }
}
BENCHMARK(BM_IngestFirstTextOfCycle)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
