#pragma once

// The capture's second consumer besides the WAV file: the cloud live engine's window writer, which
// turns the captured PCM into overlapping audio windows. The capture hands it every chunk in order,
// after the chunk reached the WAV file, and flushes then closes it when the recording stops.

#include "services/speech/stt_audio_window.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class PcmWindowWriter {
 public:
  virtual ~PcmWindowWriter() = default;
  virtual QCoro::Task<void> add(QByteArray pcm) = 0;
  virtual QCoro::Task<void> flush() = 0;
  virtual QCoro::Task<void> close() = 0;
};

// Makes the window writer of one capture: the folder of the recording's WAV file, the callback that
// publishes each window, and the WAV file's name without extension (window files are named after it).
using PcmWindowWriterFactory = std::function<std::unique_ptr<PcmWindowWriter>(
    const QString& folder, std::function<void(const SttAudioWindow&)> onWindow, const QString& stem)>;
