#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Decodes UTF-8 that arrives in chunks exactly as QString::fromUtf8 decodes the whole: a leading
// byte-order mark of the whole input goes, later ones stay, and every malformed sequence becomes the
// same replacement characters. A chunk is decoded up to and including its last ASCII byte, where no
// sequence can be open and the decoding of what came before no longer depends on what follows; the rest
// waits for the next chunk.
class Utf8ChunkDecoder {
 public:
  // The text of `bytes` that is settled once they are appended to what came before.
  QString decode(QByteArrayView bytes);
  // The text of what is still waiting, at the end of the input.
  QString finish();

 private:
  QString decodeSettled(QByteArrayView bytes);

  QByteArray carry_;
  bool first_ = true;
};
