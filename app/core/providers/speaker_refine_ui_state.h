#pragma once

#include <QSet>

#include <optional>

// Which recordings are having their speakers refined right now, and which ones failed last time.
// Lives in memory only; empty at every start.
class SpeakerRefineUiState {
 public:
  SpeakerRefineUiState() = default;
  SpeakerRefineUiState(QSet<qint64> running, QSet<qint64> failed)
      : running_(std::move(running)), failed_(std::move(failed)) {}

  const QSet<qint64>& running() const { return running_; }
  const QSet<qint64>& failed() const { return failed_; }
  bool isRunning(qint64 recordingId) const { return running_.contains(recordingId); }

  SpeakerRefineUiState copyWith(std::optional<QSet<qint64>> running = std::nullopt,
                                std::optional<QSet<qint64>> failed = std::nullopt) const {
    return SpeakerRefineUiState(running ? std::move(*running) : running_, failed ? std::move(*failed) : failed_);
  }

  friend bool operator==(const SpeakerRefineUiState&, const SpeakerRefineUiState&) = default;

 private:
  QSet<qint64> running_;
  QSet<qint64> failed_;
};
