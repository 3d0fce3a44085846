#pragma once

// The field encoding shared by the worker's message protocols. A frame is a 32-bit little-endian payload
// length, a type byte and the fields: integers little-endian, texts and byte strings as a 32-bit length
// and their bytes (texts in UTF-8), float lists as a 32-bit count and 32-bit IEEE floats.

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <optional>
#include <vector>

namespace live_stt_frames {

class FrameWriter {
 public:
  explicit FrameWriter(quint8 type) {
    bytes_.resize(4);
    bytes_.append(static_cast<char>(type));
  }
  void u8(quint8 value) { bytes_.append(static_cast<char>(value)); }
  void i64(qint64 value) {
    char raw[8];
    qToLittleEndian<qint64>(value, raw);
    bytes_.append(raw, 8);
  }
  void u32(quint32 value) {
    char raw[4];
    qToLittleEndian<quint32>(value, raw);
    bytes_.append(raw, 4);
  }
  void bytes(const QByteArray& value) {
    u32(static_cast<quint32>(value.size()));
    bytes_.append(value);
  }
  void text(const QString& value) { bytes(value.toUtf8()); }
  void floats(const std::vector<float>& values) {
    u32(static_cast<quint32>(values.size()));
    if (values.empty()) return;  // an empty vector's data() may be null, which the copy must not get
    const qsizetype start = bytes_.size();
    bytes_.resize(start + static_cast<qsizetype>(values.size() * 4));
    qToLittleEndian<float>(values.data(), static_cast<qsizetype>(values.size()), bytes_.data() + start);
  }
  // The frame with its length written in front.
  QByteArray frame() {
    qToLittleEndian<quint32>(static_cast<quint32>(bytes_.size() - 4), bytes_.data());
    return bytes_;
  }

 private:
  QByteArray bytes_;
};

// Reads the fields of one payload; a field that runs past the end makes the reader not ok.
class FrameReader {
 public:
  explicit FrameReader(const QByteArray& payload) : data_(payload) {}
  bool ok() const { return ok_; }
  bool atEnd() const { return pos_ == data_.size(); }
  quint8 u8() {
    if (!need(1)) return 0;
    return static_cast<quint8>(data_[pos_++]);
  }
  qint64 i64() {
    if (!need(8)) return 0;
    const qint64 value = qFromLittleEndian<qint64>(data_.constData() + pos_);
    pos_ += 8;
    return value;
  }
  quint32 u32() {
    if (!need(4)) return 0;
    const quint32 value = qFromLittleEndian<quint32>(data_.constData() + pos_);
    pos_ += 4;
    return value;
  }
  QByteArray bytes() {
    const quint32 size = u32();
    if (!need(size)) return {};
    QByteArray value = data_.mid(pos_, size);
    pos_ += size;
    return value;
  }
  QString text() { return QString::fromUtf8(bytes()); }
  std::vector<float> floats() {
    const quint32 count = u32();
    if (count == 0 || !need(static_cast<qint64>(count) * 4)) return {};
    std::vector<float> values(count);
    qFromLittleEndian<float>(data_.constData() + pos_, static_cast<qsizetype>(count), values.data());
    pos_ += static_cast<qsizetype>(count) * 4;
    return values;
  }

 private:
  bool need(qint64 count) {
    if (!ok_ || data_.size() - pos_ < count) {
      ok_ = false;
      return false;
    }
    return true;
  }
  const QByteArray& data_;
  qsizetype pos_ = 0;
  bool ok_ = true;
};

// `value` when the reader read every field and nothing is left over, else nothing.
template <typename T>
std::optional<T> finished(const FrameReader& reader, T value) {
  if (!reader.ok() || !reader.atEnd()) return std::nullopt;
  return value;
}

}  // namespace live_stt_frames
