// Feeds arbitrary bytes to the readers of XML parts, whole and cut into chunks at places chosen by the
// first byte. The chunked readers must give exactly what the whole-text readers give: the UTF-8 decoder
// what QString::fromUtf8 gives, the tag stripper and the element finder what their one-pass forms give,
// the budgeted text the trimmed length of what was appended. The cell and slide-name scanners run too.
#include "core/text_trim.h"
#include "services/ai/materials/budgeted_text.h"
#include "services/ai/materials/material_xml_text.h"
#include "services/ai/materials/utf8_chunk_decoder.h"
#include "services/ai/materials/xml_element_contents.h"
#include "services/ai/materials/xml_text_stripper.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Chunk lengths from a small generator seeded by one byte: mostly short, now and then long.
class Cuts {
 public:
  explicit Cuts(uint8_t seed) : state_(seed * 2654435761u + 1) {}
  qsizetype next() {
    state_ = state_ * 1103515245u + 12345u;
    const uint32_t r = (state_ >> 8) & 0xFFFF;
    return (r & 7) == 0 ? qsizetype(r % 4096) : qsizetype(r % 9);
  }

 private:
  uint32_t state_;
};

template <typename View, typename Feed>
void inChunks(View whole, uint8_t seed, Feed&& feed) {
  Cuts cuts(seed);
  qsizetype at = 0;
  while (at < whole.size()) {
    const qsizetype length = std::min(cuts.next(), whole.size() - at);
    feed(whole.sliced(at, length));
    at += length;
  }
}

QStringList contentsWhole(QStringView xml, QStringView open, QStringView close) {
  QStringList found;
  material_text::forEachElementContent(xml, open, close, [&](QStringView content) { found.append(content.toString()); });
  return found;
}

QStringList contentsChunked(QStringView xml, QStringView open, QStringView close, uint8_t seed) {
  QStringList found;
  XmlElementContents elements(open, close, [&](QStringView content) { found.append(content.toString()); });
  inChunks(xml, seed, [&](QStringView chunk) { elements.append(chunk); });
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t seed = data[0];
  const QByteArrayView bytes(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
  const QString text = QString::fromUtf8(bytes);

  Utf8ChunkDecoder decoder;
  QString decoded;
  inChunks(bytes, seed, [&](QByteArrayView chunk) { decoded += decoder.decode(chunk); });
  decoded += decoder.finish();
  if (decoded != text) std::abort();

  const QString stripped = material_text::stripXml(text);
  XmlTextStripper stripper;
  qsizetype known = -1;  // the longest length the stripper said it holds more than
  inChunks(QStringView(text), seed, [&](QStringView chunk) {
    stripper.append(chunk);
    for (const qsizetype length : {qsizetype(0), qsizetype(1), qsizetype(7), qsizetype(100)}) {
      if (stripper.holdsMoreThan(length)) known = std::max(known, length);
    }
  });
  if (stripper.finish() != stripped) std::abort();
  if (known >= 0 && stripped.size() <= known) std::abort();

  for (const auto& [open, close] : {std::pair{u"<a:t", u"</a:t>"}, std::pair{u"<si", u"</si>"}}) {
    if (contentsChunked(text, open, close, seed) != contentsWhole(text, open, close)) std::abort();
  }

  material_text::forEachCellValue(text, [](const material_text::CellValue& cell) {
    (void)material_text::parseDecimalIndex(cell.value);
  });
  if (material_text::slideNumber(text) < 0) std::abort();

  const qsizetype wanted = seed % 32;
  BudgetedText budgeted(wanted);
  inChunks(QStringView(text), static_cast<uint8_t>(seed + 1), [&](QStringView chunk) { budgeted.append(chunk); });
  const bool full = budgeted.full();
  const QString built = budgeted.take();
  if (built != text || full != (trimmedView(text).size() > wanted)) std::abort();
  return 0;
}
