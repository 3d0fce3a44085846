#include "live_stt/speaker_embedding_protocol.h"

#include <QtEndian>

#include <cstring>

namespace speaker_embedding_protocol {

namespace {

enum Type : quint8 {
  kStart = 21,
  kEmbed = 22,
  kClose = 23,
  kReady = 121,
  kFailed = 122,
  kEmbedding = 123,
};

class Writer {
 public:
  explicit Writer(quint8 type) {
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
  void text(const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    u32(static_cast<quint32>(utf8.size()));
    bytes_.append(utf8);
  }
  // A count followed by the values as 32-bit little-endian IEEE floats.
  void floats(const std::vector<float>& values) {
    u32(static_cast<quint32>(values.size()));
    const qsizetype start = bytes_.size();
    bytes_.resize(start + static_cast<qsizetype>(values.size() * 4));
    qToLittleEndian<float>(values.data(), static_cast<qsizetype>(values.size()), bytes_.data() + start);
  }
  QByteArray frame() {
    qToLittleEndian<quint32>(static_cast<quint32>(bytes_.size() - 4), bytes_.data());
    return bytes_;
  }

 private:
  QByteArray bytes_;
};

class Reader {
 public:
  explicit Reader(const QByteArray& payload) : data_(payload) {}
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
  QString text() {
    const quint32 size = u32();
    if (!need(size)) return {};
    const QString value = QString::fromUtf8(data_.constData() + pos_, static_cast<qsizetype>(size));
    pos_ += size;
    return value;
  }
  std::vector<float> floats() {
    const quint32 count = u32();
    if (!need(static_cast<qint64>(count) * 4)) return {};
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

template <typename T>
std::optional<T> finished(const Reader& reader, T value) {
  if (!reader.ok() || !reader.atEnd()) return std::nullopt;
  return value;
}

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

QByteArray encodeFrame(const ToWorker& message) {
  return std::visit(Overloaded{
                        [](const Start& m) {
                          Writer w(kStart);
                          w.text(m.model);
                          return w.frame();
                        },
                        [](const Embed& m) {
                          Writer w(kEmbed);
                          w.i64(m.id);
                          w.floats(m.samples);
                          return w.frame();
                        },
                        [](const Close&) { return Writer(kClose).frame(); },
                    },
                    message);
}

QByteArray encodeFrame(const FromWorker& message) {
  return std::visit(Overloaded{
                        [](const Ready& m) {
                          Writer w(kReady);
                          w.u32(static_cast<quint32>(m.dimension));
                          return w.frame();
                        },
                        [](const Failed& m) {
                          Writer w(kFailed);
                          w.text(m.message);
                          return w.frame();
                        },
                        [](const Embedding& m) {
                          Writer w(kEmbedding);
                          w.i64(m.id);
                          w.u8(m.values ? 1 : 0);
                          if (m.values) w.floats(*m.values);
                          return w.frame();
                        },
                    },
                    message);
}

std::optional<ToWorker> decodeToWorker(const QByteArray& payload) {
  Reader r(payload);
  switch (r.u8()) {
    case kStart: {
      Start m;
      m.model = r.text();
      return finished<ToWorker>(r, m);
    }
    case kEmbed: {
      Embed m;
      m.id = r.i64();
      m.samples = r.floats();
      return finished<ToWorker>(r, std::move(m));
    }
    case kClose:
      return finished<ToWorker>(r, Close{});
    default:
      return std::nullopt;
  }
}

std::optional<FromWorker> decodeFromWorker(const QByteArray& payload) {
  Reader r(payload);
  switch (r.u8()) {
    case kReady: {
      Ready m;
      m.dimension = static_cast<qint32>(r.u32());
      return finished<FromWorker>(r, m);
    }
    case kFailed: {
      Failed m;
      m.message = r.text();
      return finished<FromWorker>(r, m);
    }
    case kEmbedding: {
      Embedding m;
      m.id = r.i64();
      const quint8 present = r.u8();
      if (present > 1) return std::nullopt;
      if (present == 1) m.values = r.floats();
      return finished<FromWorker>(r, std::move(m));
    }
    default:
      return std::nullopt;
  }
}

}  // namespace speaker_embedding_protocol
