// Offline speaker clustering of n random embeddings (192 values as CAM++ gives, 34 as the spectral engine
// gives), beside building the n × n similarity table alone (the floor every run pays). Aim: the clustering
// in 3× the floor or better at n = 2,000. The counters show the table's size and the process's peak
// resident memory.

#include "services/speech/speakers/speaker_clustering.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <random>
#include <vector>

namespace {

std::vector<std::vector<double>> randomVectors(std::size_t count, std::size_t dimension) {
  std::mt19937 random(23);
  std::normal_distribution<double> normal;
  std::vector<std::vector<double>> vectors(count, std::vector<double>(dimension));
  for (auto& vector : vectors) {
    for (double& x : vector) x = normal(random);
  }
  return vectors;
}

void reportMemory(benchmark::State& state, std::size_t n) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["table_MB"] = static_cast<double>(n * n * sizeof(double)) / 1e6;
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1e3;
}

void BM_SimilarityTable(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<std::vector<double>> vectors = randomVectors(n, static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    std::vector<std::vector<double>> normalised;
    normalised.reserve(n);
    for (const auto& vector : vectors) normalised.push_back(speakerNormalize(vector));
    std::vector<double> table(n * n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t k = j + 1; k < n; ++k) table[j * n + k] = speakerCosine(normalised[j], normalised[k]);
    }
    benchmark::DoNotOptimize(table.data());
  }
  reportMemory(state, n);
}

void BM_AgglomerativeCluster(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<std::vector<double>> vectors = randomVectors(n, static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    std::vector<int> clusters = agglomerativeCluster(vectors, 0.62);
    benchmark::DoNotOptimize(clusters.data());
  }
  reportMemory(state, n);
}

void sizes(benchmark::internal::Benchmark* benchmark) {
  for (int dimension : {192, 34}) {
    for (int n : {500, 1000, 2000}) benchmark->Args({n, dimension});
  }
  benchmark->ArgNames({"n", "dim"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_SimilarityTable)->Apply(sizes);
BENCHMARK(BM_AgglomerativeCluster)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
