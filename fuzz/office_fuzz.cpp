// Feeds arbitrary bytes to the Office readers as a docx, an xlsx and a pptx, under small caps and with a
// budget from the first byte. A container reads or fails with MaterialExtractionError; nothing else may
// escape, crash or leak. The text read within a budget, trimmed and clipped to it, is that of the whole.
#include "core/text_trim.h"
#include "services/ai/materials/material_extraction_error.h"
#include "services/ai/materials/material_text_extractor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using Whole = QString (*)(const QByteArray&, const MaterialZipLimits&);
using Within = QString (*)(const QByteArray&, const MaterialZipLimits&, qsizetype);

void check(Whole whole, Within within, const QByteArray& bytes, const MaterialZipLimits& limits, qsizetype wanted) {
  QString all;
  try {
    all = whole(bytes, limits);
  } catch (const MaterialExtractionError&) {
    return;
  }
  const QString part = within(bytes, limits, wanted);
  if (trimmedView(all).left(wanted) != trimmedView(part).left(wanted)) std::abort();
  if (trimmedView(part).size() < std::min(trimmedView(all).size(), wanted + 1)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const qsizetype wanted = data[0];
  const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
  // Caps small enough that a crafted entry reaches them within a run.
  MaterialZipLimits limits;
  limits.maxEntryBytes = 1024 * 1024;
  limits.maxTotalBytes = 4 * 1024 * 1024;
  check(&MaterialTextExtractor::extractDocx, &MaterialTextExtractor::extractDocx, bytes, limits, wanted);
  check(&MaterialTextExtractor::extractXlsx, &MaterialTextExtractor::extractXlsx, bytes, limits, wanted);
  check(&MaterialTextExtractor::extractPptx, &MaterialTextExtractor::extractPptx, bytes, limits, wanted);
  return 0;
}
