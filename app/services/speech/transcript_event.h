#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

// One result of a speech provider. A value: fields are set when it is made and never changed after.
struct TranscriptEvent {
  QString text;
  bool isFinal = false;
  std::optional<double> confidence;
  // Epoch milliseconds of arrival; set by the cloud live engine only.
  std::optional<qint64> receivedAtMs;
  // The recogniser restarted: a new listen cycle begins.
  bool cycleReset = false;
  // Audio position of the text in ms from the recording start; set by the on-device provider only.
  std::optional<qint64> startMs;

  // The event a provider sends when its recogniser restarts: no text, not final, a new cycle.
  static TranscriptEvent cycleResetEvent() { return TranscriptEvent{{}, false, std::nullopt, std::nullopt, true, std::nullopt}; }

  friend bool operator==(const TranscriptEvent&, const TranscriptEvent&) = default;
};

Q_DECLARE_METATYPE(TranscriptEvent)
