/*
 * Turns UTF-8 chunks into the text that decoding the whole input at once would give. decode
 * settles the bytes up to a chunk's last ASCII byte and leaves the tail in carry_, which the next
 * settled bytes join; finish converts what is left after the last chunk.
 */
#include "services/ai/materials/utf8_chunk_decoder.h"

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

}  // namespace

QString Utf8ChunkDecoder::decodeSettled(QByteArrayView bytes) {
  if (first_) {
    first_ = false;
    return QString::fromUtf8(bytes);
  }
  // QString::fromUtf8 drops a byte-order mark at the start of its input; inside the whole text such a
  // mark is a character of it.
  QString text;
  while (bytes.startsWith(QByteArrayView(kByteOrderMark, 3))) {
    text += QChar(0xFEFF);
    bytes = bytes.sliced(3);
  }
  if (text.isEmpty()) return QString::fromUtf8(bytes);
  return text + QString::fromUtf8(bytes);
}

QString Utf8ChunkDecoder::decode(QByteArrayView bytes) {
  qsizetype lastAscii = bytes.size() - 1;
  while (lastAscii >= 0 && static_cast<unsigned char>(bytes[lastAscii]) >= 0x80) --lastAscii;
  if (lastAscii < 0) {
    carry_.append(bytes);
    return {};
  }
  // For the bytes 61 C3, "a" is settled and C3 waits in carry_ for its second byte.
  const QByteArrayView settled = bytes.first(lastAscii + 1);
  QString text;
  if (carry_.isEmpty()) {
    text = decodeSettled(settled);
  } else {
    carry_.append(settled);
    text = decodeSettled(carry_);
    carry_.clear();
  }
  carry_.append(bytes.sliced(lastAscii + 1));
  return text;
}

QString Utf8ChunkDecoder::finish() {
  if (carry_.isEmpty() && !first_) return {};
  QString text = decodeSettled(carry_);
  carry_.clear();
  return text;
}
