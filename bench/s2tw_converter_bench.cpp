// Simplified-to-Traditional conversion with the generated dictionary: parsing the whole asset (done once
// per run, off the UI thread) and converting 1 MB of Simplified text.
// Aims: parse under 200 ms; conversion above 20 MB/s.

#include "services/speech/s2tw_converter.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QStringList>

#include <cstdlib>
#include <random>

namespace {

const QString& assetText() {
  static const QString text = [] {
    QFile file(QStringLiteral(TALLOWIN_BUILD_DIR "/data/assets/opencc/s2twp.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "the dictionary asset is missing; build the project first\n");
      std::exit(1);
    }
    return QString::fromUtf8(file.readAll());
  }();
  return text;
}

// About 1 MB (UTF-8) of Simplified text: the phrase and character keys of the dictionary drawn at random
// (so nearly every position starts a match), mixed with punctuation and an everyday paragraph.
const QString& simplifiedText() {
  static const QString text = [] {
    QStringList keys;
    for (const QString& line : assetText().split(u'\n')) {
      if (line == QStringLiteral("#P")) break;
      const qsizetype tab = line.indexOf(u'\t');
      if (tab > 0) keys.append(line.first(tab));
    }
    const QString paragraph = QStringLiteral(
        "今天的讲座从计算机网络的发展历史开始。老师说，早期的软件开发者需要自己编写驱动程序，"
        "而现在我们可以直接使用操作系统提供的接口。");
    std::mt19937 random(42);
    std::uniform_int_distribution<qsizetype> pick(0, keys.size() - 1);
    QString out;
    while (out.toUtf8().size() < 1'000'000) {
      for (int i = 0; i < 200; ++i) {
        out += keys[pick(random)];
        if (i % 7 == 6) out += u'，';
      }
      out += paragraph;
    }
    return out;
  }();
  return text;
}

void BM_ParseWholeDictionary(benchmark::State& state) {
  const QString& text = assetText();
  for (auto _ : state) {
    S2twConverter converter = S2twConverter::parse(text);
    benchmark::DoNotOptimize(converter);
  }
  state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}
BENCHMARK(BM_ParseWholeDictionary)->Unit(benchmark::kMillisecond);

void BM_ConvertOneMegabyte(benchmark::State& state) {
  const S2twConverter converter = S2twConverter::parse(assetText());
  const QString& text = simplifiedText();
  for (auto _ : state) {
    QString out = converter.convert(text);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}
BENCHMARK(BM_ConvertOneMegabyte)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
