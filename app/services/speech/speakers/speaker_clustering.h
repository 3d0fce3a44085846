#pragma once

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

// The arithmetic of speaker separation: picking the speech out of a slice of audio, decoding what the
// speaker-audio port answers, comparing embeddings, clustering them and naming the clusters with letters.
// Samples are 16 kHz mono floats in -1..1 (16 samples a millisecond).

// The frames (20 ms) of the samples that are loud enough to be speech, concatenated in order; nothing for
// silence (95th percentile of frame loudness below 0.003); the middle 8 s when more than 8 s is kept.
std::vector<float> speechOnly(const std::vector<float>& samples);

// Samples from a slice answer: floats as they are, bytes as 16-bit little-endian signed samples and a list
// of 16-bit integers, both ÷ 32768. Anything else (or fewer than 2 bytes) gives none.
std::optional<std::vector<float>> decodePcm16(const QVariant& answer);

// Cosine similarity over the first min(length) values; 0 for an empty overlap or a zero norm.
double speakerCosine(const std::vector<double>& a, const std::vector<double>& b);

// The vector scaled to length 1; a zero vector is returned as it is.
std::vector<double> speakerNormalize(const std::vector<double>& vector);

// Average-linkage clustering of the vectors: merges the most similar pair until, with at most 8 clusters
// left, no pair reaches the threshold (above 8 clusters merging goes on regardless). Returns a cluster
// number for each vector; clusters are numbered in the order of their first member.
std::vector<int> agglomerativeCluster(const std::vector<std::vector<double>>& vectors, double threshold);

// A key for each vector from its cluster number: clusters, largest first, keep the most frequent previous
// key still free; the rest take free letters from "A" upward.
std::vector<QString> alignClusterKeys(const std::vector<int>& clusterIds,
                                      const std::vector<std::optional<QString>>& previousKeys);

// Fills missing keys from the previous present key, then the leading ones from the next present key.
std::vector<std::optional<QString>> fillInheritedKeys(std::vector<std::optional<QString>> keys);
