// The arithmetic of speaker separation on made-up samples and vectors: the speech filter, decoding of slice
// answers, the vector functions, offline clustering (against a plain full-rescan clustering on random
// vectors, ties included), naming clusters, filling gaps, and the online assignment of live segments.

#include "services/speech/speakers/speaker_clustering.h"
#include "services/speech/speakers/online_speaker_cluster.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using Keys = std::vector<std::optional<QString>>;

std::optional<QString> key(const char* letter) { return QString::fromLatin1(letter); }

// Frames of 320 samples whose rms is the given value (a square wave of that amplitude), each frame's first
// sample tagged by its index so the kept frames can be told apart.
std::vector<float> framesOf(const std::vector<double>& rmsPerFrame) {
  // The sign flips on each sample, so every square is rms² and the frame's rms equals the given
  // value up to float rounding.
  std::vector<float> samples;
  for (double rms : rmsPerFrame) {
    for (int i = 0; i < 320; ++i) samples.push_back(static_cast<float>(i % 2 == 0 ? rms : -rms));
  }
  return samples;
}

// Reads only the first sample of each frame, which is enough because framesOf gives all samples of
// a frame the same magnitude. An incomplete frame at the end is ignored.
std::vector<double> frameRmsOf(const std::vector<float>& samples) {
  std::vector<double> result;
  for (std::size_t f = 0; f + 320 <= samples.size(); f += 320) result.push_back(std::abs(samples[f]));
  return result;
}

TEST(SpeakerSpeechFilter, KeepsLoudFramesAndDropsSilence) {
  struct Case {
    const char* name;
    std::vector<double> frames;
    std::vector<double> kept;
  };
  // Threshold = min(max(p20 × 2.5, 0.003), p95 × 0.35).
  const std::vector<Case> cases = {
      {"all below 0.003 is silence", std::vector<double>(50, 0.0029), {}},
      {"fewer than 320 samples", {}, {}},
      // 10 frames: sorted p20 = index round(1.8) = 2 → 0.001; p95 = index round(8.55) = 9 → 0.1.
      // threshold = min(max(0.0025, 0.003), 0.035) = 0.003.
      {"quiet frames below the floor go",
       {0.001, 0.1, 0.001, 0.003, 0.0029, 0.05, 0.001, 0.004, 0.02, 0.001},
       {0.1, 0.003, 0.05, 0.004, 0.02}},
      // p20 = 0.01 → 0.025; p95 = 0.05 → 0.0175: the cap of p95 × 0.35 wins.
      {"capped by the loud end",
       {0.01, 0.01, 0.01, 0.017, 0.018, 0.05, 0.05, 0.05, 0.05, 0.05},
       {0.018, 0.05, 0.05, 0.05, 0.05, 0.05}},
  };
  // In the first case the formula alone would give 0.0029 × 0.35 = 0.001015, which every frame
  // exceeds, so the empty result also needs the rule that a clip wholly below 0.003 is silence. In
  // the last case 0.025 would drop 0.018, while the cap of 0.0175 keeps it and still drops 0.017.
  for (const Case& c : cases) {
    const std::vector<float> kept = speechOnly(framesOf(c.frames));
    const std::vector<double> rms = frameRmsOf(kept);
    // The sizes must match before the loop, which indexes both lists by the same number. The kept
    // frames are expected in input order.
    ASSERT_EQ(rms.size(), c.kept.size()) << c.name;
    for (std::size_t i = 0; i < rms.size(); ++i) EXPECT_NEAR(rms[i], c.kept[i], 1e-7) << c.name << " frame " << i;
  }
}

TEST(SpeakerSpeechFilter, KeepsTheMiddleEightSecondsOfLongSpeech) {
  // 500 loud frames (10 s) whose samples count up, so the kept window shows where it starts.
  std::vector<float> samples(500 * 320);
  // The value grows by 1e-4 within a frame and by 1e-6 from frame to frame, so neighbouring frames
  // differ slightly at the same position. Each frame's rms is about 0.12: 2.5 times that would
  // reject everything, but the cap of about 0.04 lets all frames through, leaving only the length
  // limit to shorten the result.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.1f + static_cast<float>(i % 320) * 1e-4f + (i / 320) * 1e-6f;
  const std::vector<float> kept = speechOnly(samples);
  ASSERT_EQ(kept.size(), 128000u);
  // 10 s in 160000 samples means 16000 per second, so 8 s is 128000. The window starts at (160000
  // - 128000) / 2 = 16000, the start of frame 50, and ends at sample 143999. Exact equality holds
  // only if samples are copied without scaling.
  const std::size_t start = (samples.size() - 128000) / 2;
  EXPECT_EQ(kept.front(), samples[start]);
  EXPECT_EQ(kept.back(), samples[start + 127999]);
}

TEST(SpeakerSliceDecoding, TakesFloatsBytesAndShortsOnly) {
  EXPECT_EQ(decodePcm16(QVariant::fromValue(QList<float>{0.5f, -0.25f})), (std::vector<float>{0.5f, -0.25f}));
  EXPECT_EQ(decodePcm16(QVariant::fromValue(std::vector<float>{0.125f})), (std::vector<float>{0.125f}));
  // 0x4000 = 16384, 0x8000 = -32768, 0xFFFF = -1, little-endian; a trailing odd byte is dropped.
  const QByteArray bytes = QByteArray::fromHex("00400080ff7fffff01");
  EXPECT_EQ(decodePcm16(QVariant(bytes)),
            (std::vector<float>{0.5f, -1.0f, 32767.0f / 32768.0f, -1.0f / 32768.0f}));
  EXPECT_EQ(decodePcm16(QVariant::fromValue(QList<qint16>{16384, -32768})), (std::vector<float>{0.5f, -1.0f}));
  // A single byte holds no whole sample and must give no value rather than an empty vector. A list
  // of int is refused although a list of qint16 is accepted.
  for (const QVariant& other : {QVariant(), QVariant(QByteArray("\x01", 1)), QVariant(QStringLiteral("pcm")),
                                QVariant(42), QVariant::fromValue(QList<int>{1, 2})}) {
    EXPECT_FALSE(decodePcm16(other).has_value()) << other.typeName();
  }
}

TEST(SpeakerVectors, CosineOverTheSharedLengthAndNormalisation) {
  EXPECT_DOUBLE_EQ(speakerCosine({1, 0}, {1, 0}), 1.0);
  EXPECT_DOUBLE_EQ(speakerCosine({1, 0}, {-2, 0}), -1.0);
  EXPECT_NEAR(speakerCosine({1, 1}, {1, 0}), 1 / std::sqrt(2.0), 1e-12);
  // The lengths are also taken over the shared part: 3 / (1 × 3) = 1. Counting the 5 in the first
  // vector's length would give about 0.196.
  EXPECT_DOUBLE_EQ(speakerCosine({1, 0, 5}, {3, 0}), 1.0);  // only the first two values count
  // With an empty or all-zero vector the quotient would be 0 / 0, so the expected answer is a
  // plain 0 that can still be compared with a threshold.
  EXPECT_EQ(speakerCosine({}, {1}), 0.0);
  EXPECT_EQ(speakerCosine({0, 0}, {1, 1}), 0.0);
  EXPECT_EQ(speakerNormalize({3, 4}), (std::vector<double>{0.6, 0.8}));
  EXPECT_EQ(speakerNormalize({0, 0}), (std::vector<double>{0, 0}));
}

// The plain form of the clustering: rescan every live pair before each merge.
std::vector<int> rescanCluster(const std::vector<std::vector<double>>& vectors, double threshold) {
  const std::size_t n = vectors.size();
  std::vector<std::vector<double>> centre;
  // Vectors are normalised once, so each starts with equal weight whatever its length. Merged
  // centres are not normalised again; the cosine ignores their length.
  for (const auto& v : vectors) centre.push_back(speakerNormalize(v));
  std::vector<std::vector<std::size_t>> members(n);
  std::vector<std::size_t> size(n, 1);
  std::vector<bool> live(n, true);
  for (std::size_t i = 0; i < n; ++i) members[i] = {i};
  std::size_t remaining = n;
  while (remaining > 1) {
    double best = -std::numeric_limits<double>::infinity();
    std::size_t bj = 0, bk = 0;
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t k = j + 1; k < n; ++k) {
        if (!live[j] || !live[k]) continue;
        const double s = speakerCosine(centre[j], centre[k]);
        // The strict comparison lets the first pair found win a tie: lowest j, then lowest k.
        // agglomerativeCluster must settle ties the same way for the results to match.
        if (s > best) {
          best = s;
          bj = j;
          bk = k;
        }
      }
    }
    // The threshold counts only once eight or fewer clusters are left. Above that the best pair is
    // merged however dissimilar it is.
    if (remaining <= 8 && best < threshold) break;
    for (std::size_t i = 0; i < centre[bj].size(); ++i) {
      // Mean weighted by member count: sizes 2 and 1 with values 0.6 and 0.9 give (1.2 + 0.9) / 3
      // = 0.7. It needs the old size of bj, so the size is updated only afterwards.
      centre[bj][i] = (centre[bj][i] * size[bj] + centre[bk][i] * size[bk]) / (size[bj] + size[bk]);
    }
    size[bj] += size[bk];
    members[bj].insert(members[bj].end(), members[bk].begin(), members[bk].end());
    live[bk] = false;
    --remaining;
  }
  std::vector<int> result(n);
  int next = 0;
  // Since bj < bk, a merged cluster stays in the slot of its smallest member. Walking the slots
  // upwards therefore numbers clusters by first member, without gaps.
  for (std::size_t j = 0; j < n; ++j) {
    if (!live[j]) continue;
    for (std::size_t m : members[j]) result[m] = next;
    ++next;
  }
  return result;
}

TEST(SpeakerAgglomerativeClustering, StopsAtTheThresholdOnlyWithEightOrFewer) {
  struct Case {
    const char* name;
    std::vector<std::vector<double>> vectors;
    double threshold;
    std::vector<int> clusters;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, 0.5, {}},
      {"one vector", {{1, 0}}, 0.5, {0}},
      {"two voices interleaved, numbered by first member",
       {{0, 1}, {1, 0}, {0.1, 1}, {1, 0.1}, {0, 2}}, 0.9, {0, 1, 0, 1, 0}},
      {"nothing similar enough", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0.5, {0, 1, 2}},
      {"a low threshold joins all", {{1, 0, 0}, {0.8, 0.6, 0}, {0.6, 0.8, 0}}, -1.0, {0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(agglomerativeCluster(c.vectors, c.threshold), c.clusters) << c.name;

  // Ten orthogonal voices: none reaches the threshold, yet merging goes on down to eight clusters.
  std::vector<std::vector<double>> ten;
  for (int i = 0; i < 10; ++i) {
    std::vector<double> v(10, 0.0);
    v[i] = 1.0;
    ten.push_back(v);
  }
  // All similarities are 0, so ties decide: 0 joins 1, then that pair joins 2. Eight clusters
  // remain, 0 is below 0.5 and merging stops, with the highest number being 7.
  const std::vector<int> clusters = agglomerativeCluster(ten, 0.5);
  EXPECT_EQ(*std::max_element(clusters.begin(), clusters.end()), 7);
  EXPECT_EQ(clusters, rescanCluster(ten, 0.5));
  std::vector<std::vector<double>> eight(ten.begin(), ten.begin() + 8);
  EXPECT_EQ(agglomerativeCluster(eight, 0.5), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(SpeakerAgglomerativeClustering, MatchesAFullRescanOnRandomVectors) {
  std::mt19937 random(7);
  struct Shape {
    std::size_t count;
    std::size_t dimension;
    int levels;  // values drawn from a few levels make equal similarities (ties) common
    double threshold;
  };
  // Levels of 0 means normally distributed values. With 2 dimensions and levels of 2 only 25
  // different vectors exist, so 40 draws must contain duplicates. A threshold of 2.0 is beyond any
  // cosine, so merging stops at eight clusters, while -0.5 lets it go on below eight.
  for (const Shape& shape : {Shape{60, 8, 0, 0.3}, Shape{80, 3, 3, 0.6}, Shape{40, 2, 2, 0.9}, Shape{120, 34, 0, 0.1},
                             Shape{50, 4, 2, -0.5}, Shape{30, 6, 0, 2.0}}) {
    for (int round = 0; round < 4; ++round) {
      std::vector<std::vector<double>> vectors(shape.count, std::vector<double>(shape.dimension));
      std::normal_distribution<double> normal;
      std::uniform_int_distribution<int> level(-shape.levels, shape.levels);
      for (auto& v : vectors) {
        for (double& x : v) x = shape.levels == 0 ? normal(random) : level(random);
      }
      EXPECT_EQ(agglomerativeCluster(vectors, shape.threshold), rescanCluster(vectors, shape.threshold))
          << shape.count << "x" << shape.dimension << " levels " << shape.levels << " round " << round;
    }
  }
}

TEST(SpeakerClusterKeys, AlignWithPreviousKeys) {
  struct Case {
    const char* name;
    std::vector<int> clusters;
    Keys previous;
    std::vector<QString> keys;
  };
  const QString A = "A", B = "B", C = "C", D = "D";
  const std::vector<Case> cases = {
      {"nothing", {}, {}, {}},
      {"the larger cluster keeps B, the other takes A",
       {0, 1, 1, 0, 1}, {key("B"), key("B"), key("B"), key("B"), key("B")}, {A, B, B, A, B}},
      {"majority key wins, a later key needs more votes",
       {0, 0, 0, 0}, {key("C"), key("D"), key("D"), key("C")}, {C, C, C, C}},
      {"no previous keys: letters by size, then cluster number",
       {0, 1, 2, 2}, {std::nullopt, std::nullopt, std::nullopt, std::nullopt}, {B, C, A, A}},
      {"free letters skip taken ones",
       {0, 1, 2}, {key("A"), std::nullopt, std::nullopt}, {A, B, C}},
      {"a taken key passes to the next best",
       {0, 0, 0, 1, 1}, {key("A"), key("A"), key("D"), key("A"), key("D")}, {A, A, A, D, D}},
      {"empty keys do not vote", {0}, {key("")}, {A}},
  };
  // In the last but one case cluster 0 is larger and takes A with two votes. Cluster 1 has one
  // vote each for A and D; A is gone, so it gets D rather than the free letter B.
  for (const Case& c : cases) EXPECT_EQ(alignClusterKeys(c.clusters, c.previous), c.keys) << c.name;
}

TEST(SpeakerClusterKeys, FillForwardThenBackward) {
  const std::vector<std::pair<Keys, Keys>> cases = {
      {{}, {}},
      {{std::nullopt, std::nullopt}, {std::nullopt, std::nullopt}},
      {{std::nullopt, key("B"), std::nullopt, key("A"), std::nullopt},
       {key("B"), key("B"), key("B"), key("A"), key("A")}},
      {{std::nullopt, std::nullopt, key("C")}, {key("C"), key("C"), key("C")}},
  };
  // The order of the passes shows in the gap between B and A: filling forward first gives B,
  // filling backward first would give A. The backward pass then reaches only the leading gap.
  for (const auto& [input, expected] : cases) EXPECT_EQ(fillInheritedKeys(input), expected);
}

// Unit vectors along one axis each: orthogonal voices.
std::vector<double> voice(int axis, std::size_t dimension = 10) {
  std::vector<double> v(dimension, 0.0);
  v[static_cast<std::size_t>(axis)] = 1.0;
  return v;
}

// A voice whose cosine with `axis` is 0.78, just below the threshold of 0.8 used here.
std::vector<double> nearMiss(int axis, int other) {
  std::vector<double> v(10, 0.0);
  v[static_cast<std::size_t>(axis)] = 0.78;
  // This second part brings the vector to length 1, so its cosine with the axis is exactly the
  // 0.78 stored there. The two axes must differ, or this line would overwrite the first value.
  v[static_cast<std::size_t>(other)] = std::sqrt(1 - 0.78 * 0.78);
  return v;
}

// One call to assign and the key expected back from it.
struct LiveStep {
  int speechMs;
  std::optional<std::vector<double>> embedding;
  std::optional<QString> key;
};

void runSteps(const char* name, const std::vector<LiveStep>& steps, double threshold = 0.8) {
  // One cluster serves all steps, so each expected key depends on the steps before it.
  OnlineSpeakerCluster cluster;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(cluster.assign(steps[i].speechMs, steps[i].embedding, threshold), steps[i].key) << name << " step " << i;
  }
}

TEST(OnlineSpeakerAssignment, OpensJoinsAndHoldsSpeakers) {
  runSteps("short speech opens nothing", {{900, voice(0), std::nullopt}, {900, voice(1), std::nullopt}});
  runSteps("no embedding keeps the last key", {{1200, voice(0), key("A")}, {3000, std::nullopt, key("A")},
                                               {3000, std::vector<double>{}, key("A")}});
  // Length decides what a segment may do: 1200 ms of a new voice opens the first speaker but not a
  // second. With A and B known, 900 ms of voice 0 still answers B, the last speaker, while 1000 ms
  // switches back to A.
  runSteps("1200 ms opens A, then stays, 1500 ms opens B",
           {{1200, voice(0), key("A")}, {1200, voice(1), key("A")}, {1500, voice(1), key("B")},
            {900, voice(0), key("B")}, {1000, voice(0), key("A")}});
  // Over the shared four values voice(0, 4) would match A with cosine 1, so the answer B shows
  // that the dimension is checked before comparing.
  runSteps("another dimension is ignored",
           {{1500, voice(0), key("A")}, {1500, voice(1), key("B")}, {2000, voice(0, 4), key("B")}});
  // The last speaker's bonus of 0.03 tips a near tie: 0.78 + 0.03 reaches 0.8.
  runSteps("the last speaker gets a bonus", {{1500, voice(0), key("A")}, {1500, nearMiss(0, 1), key("A")}});
  // B spoke last, so A's 0.78 gets no bonus and stays under 0.8. Axis 3 keeps the vector
  // orthogonal to B as well.
  runSteps("without the bonus a near miss opens a speaker",
           {{1500, voice(0), key("A")}, {1500, voice(2), key("B")},
            {1500, nearMiss(0, 3), key("C")}});
}

TEST(OnlineSpeakerAssignment, ANinthVoiceJoinsTheMostSimilarOfEight) {
  std::vector<LiveStep> steps;
  for (int i = 0; i < 8; ++i) steps.push_back({1500, voice(i), std::optional<QString>(QString(QChar(u'A' + i)))});
  // Leans towards voice 5 (F) without reaching the threshold.
  std::vector<double> ninth = voice(9);
  // The cosine with F is 0.6 / √1.36, about 0.51, and 0 with the other seven. H spoke last, but
  // its bonus of 0.03 cannot outweigh that.
  ninth[5] = 0.6;
  steps.push_back({2000, ninth, key("F")});
  steps.push_back({2000, voice(3), key("D")});
  runSteps("ninth voice", steps);

  OnlineSpeakerCluster cluster;
  EXPECT_EQ(cluster.assign(1500, voice(0), 0.8), key("A"));
  EXPECT_EQ(cluster.assign(1500, voice(1), 0.8), key("B"));
  cluster.reset();
  // Had the last key survived the reset, this short segment would answer B.
  EXPECT_EQ(cluster.assign(900, voice(1), 0.8), std::nullopt);
  EXPECT_EQ(cluster.assign(1500, voice(1, 4), 0.8), key("A"));  // the dimension was forgotten too
}

}  // namespace
