#include "platform/recorder/qt_audio_recorder.h"

#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>
#include <QtEndian>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

double peakDbfs(QByteArrayView pcm16le) {
  int peak = 0;
  const char* data = pcm16le.data();
  const qsizetype samples = pcm16le.size() / 2;
  for (qsizetype i = 0; i < samples; ++i) {
    const int value = std::abs(static_cast<int>(qFromLittleEndian<qint16>(data + 2 * i)));
    if (value > peak) peak = value;
  }
  if (peak == 0) return kSilenceDbfs;
  return std::max(kSilenceDbfs, 20.0 * std::log10(peak / 32768.0));
}

QByteArray wholeSamples(QByteArray data, QByteArray& carry) {
  if (!carry.isEmpty()) {
    data.prepend(carry);
    carry.clear();
  }
  if (data.size() % 2 != 0) {
    carry = data.right(1);
    data.chop(1);
  }
  return data;
}

QtAudioRecorder::QtAudioRecorder(QByteArray deviceId, QObject* parent)
    : AudioRecorder(parent), deviceId_(std::move(deviceId)) {}

QtAudioRecorder::~QtAudioRecorder() { stopNow(); }

QCoro::Task<bool> QtAudioRecorder::hasPermission() {
  // Desktop systems grant microphone access per device, not per application through Qt (6.4 has no
  // permission API); a refused device shows up as a start failure instead.
  co_return true;
}

QAudioDevice QtAudioRecorder::pickDevice() const {
  // The default input is asked for at each start, so that a default chosen since the last one counts.
  if (deviceId_.isEmpty()) return QMediaDevices::defaultAudioInput();
  const auto inputs = QMediaDevices::audioInputs();
  for (const QAudioDevice& device : inputs) {
    if (device.id() == deviceId_) return device;
  }
  return {};
}

QCoro::Task<void> QtAudioRecorder::startStream(RecordConfig config) {
  stopNow();
  const QAudioDevice device = pickDevice();
  if (device.isNull()) throw std::runtime_error("No microphone is available");
  QAudioFormat format;
  format.setSampleRate(config.sampleRate);
  format.setChannelCount(config.numChannels);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(format)) {
    throw std::runtime_error("The microphone cannot record 16 kHz mono 16-bit audio");
  }
  source_ = std::make_unique<QAudioSource>(device, format);
  ++generation_;
  // About 100 ms a chunk, so the level follows speech closely.
  source_->setBufferSize(config.sampleRate * config.numChannels * 2 / 10);
  connect(source_.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
    if (state != QAudio::StoppedState || !source_ || source_->error() == QAudio::NoError) return;
    // The backend has stopped the stream and let go of its device (PulseAudio's deletes it): what it had
    // delivered was read with its readyRead, and nothing more can be.
    if (io_) disconnect(io_, nullptr, this, nullptr);
    io_ = nullptr;
    const QString message = QStringLiteral("audio input error %1").arg(static_cast<int>(source_->error()));
    // Told on the next turn, and only while this source is still the running one: a stop and a new start
    // in between leave the error behind with the source that raised it.
    const quint64 raisedBy = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, message, raisedBy] {
          if (source_ && generation_ == raisedBy) emit streamError(message);
        },
        Qt::QueuedConnection);
  });
  io_ = source_->start();
  if (io_ == nullptr || source_->error() != QAudio::NoError) {
    const int error = static_cast<int>(source_->error());
    stopNow();
    throw std::runtime_error(QStringLiteral("The microphone could not be started (error %1)").arg(error).toStdString());
  }
  carry_.clear();
  lastDbfs_ = kSilenceDbfs;
  connect(io_.get(), &QIODevice::readyRead, this, &QtAudioRecorder::readAvailable);
  co_return;
}

void QtAudioRecorder::readAvailable() {
  if (!io_) return;
  const QByteArray data = wholeSamples(io_->readAll(), carry_);
  if (data.isEmpty()) return;
  lastDbfs_ = peakDbfs(data);
  emit pcm(data);
}

QCoro::Task<void> QtAudioRecorder::pause() {
  if (source_) source_->suspend();
  co_return;
}

QCoro::Task<void> QtAudioRecorder::resume() {
  if (source_) source_->resume();
  co_return;
}

QCoro::Task<void> QtAudioRecorder::stop() {
  stopNow();
  co_return;
}

void QtAudioRecorder::stopNow() {
  if (!source_) return;
  readAvailable();  // what the device already delivered still belongs to the recording
  if (io_) disconnect(io_, nullptr, this, nullptr);
  disconnect(source_.get(), nullptr, this, nullptr);
  source_->stop();
  io_ = nullptr;
  source_.reset();
  carry_.clear();
}

QCoro::Task<double> QtAudioRecorder::currentAmplitudeDbfs() { co_return lastDbfs_; }

void QtAudioRecorder::release() { stopNow(); }
