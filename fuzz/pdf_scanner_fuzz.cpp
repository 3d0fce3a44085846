// Feeds arbitrary bytes to the PDF scanner as a file, with a budget from the first byte. The stretches
// outside filtered streams follow one another within the file, found at a cost linear in its size; the
// text read within a budget, trimmed and clipped to it, is that of the whole text.
#include "core/text_trim.h"
#include "services/ai/materials/pdf_text_scanner.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const qsizetype wanted = data[0];
  const QByteArrayView bytes(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));

  material_text::PdfScanWork work;
  const QList<QByteArrayView> parts = material_text::pdfUnfilteredParts(bytes, &work);
  if (parts.isEmpty()) std::abort();
  const char* end = bytes.data();
  for (const QByteArrayView part : parts) {
    if (part.data() < end || part.data() + part.size() > bytes.data() + bytes.size()) std::abort();
    end = part.data() + part.size();
  }
  if (work.bytesSearched > 8 * bytes.size() + 64) std::abort();

  const QString whole = material_text::pdfHeuristicText(bytes);
  const QString part = material_text::pdfHeuristicText(bytes, wanted);
  if (!whole.startsWith(part)) std::abort();
  if (trimmedView(whole).left(wanted) != trimmedView(part).left(wanted)) std::abort();
  if (part.size() < whole.size() && trimmedView(part).size() <= wanted) std::abort();
  return 0;
}
