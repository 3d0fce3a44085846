#include "services/ai/materials/material_text_extractor.h"

#include "core/text_trim.h"
#include "services/ai/materials/budgeted_text.h"
#include "services/ai/materials/material_extraction_error.h"
#include "services/ai/materials/material_xml_text.h"
#include "services/ai/materials/pdf_text_scanner.h"
#include "services/ai/materials/utf8_chunk_decoder.h"
#include "services/ai/materials/xml_element_contents.h"
#include "services/ai/materials/xml_text_stripper.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <functional>
#include <limits>

namespace {

const QString kSeparator = QStringLiteral("\n---\n\n");
constexpr qint64 kReadPiece = 64 * 1024;

QString heading(const QString& title) { return QStringLiteral("【") + title + QStringLiteral("】"); }

// Reads a whole file, refusing one over the size cap (checked before reading and again while reading,
// should the file grow in between).
QByteArray readCapped(const QString& path, qint64 maxBytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw MaterialExtractionError(material_text::fileUnreadableText(file.errorString()));
  }
  const qint64 size = file.size();
  if (size > maxBytes) throw MaterialExtractionError(material_text::fileTooLargeText(maxBytes));
  // Read as large as the file says it is, then on in pieces up to one byte past the cap: asking for the
  // cap at once would map a buffer of the cap's size, fresh for every file.
  QByteArray bytes = file.read(size);
  while (bytes.size() <= maxBytes) {
    const QByteArray more = file.read(std::min<qint64>(kReadPiece, maxBytes + 1 - bytes.size()));
    if (more.isEmpty()) break;
    bytes += more;
  }
  if (bytes.size() > maxBytes) throw MaterialExtractionError(material_text::fileTooLargeText(maxBytes));
  if (file.error() != QFileDevice::NoError) {
    throw MaterialExtractionError(material_text::fileUnreadableText(file.errorString()));
  }
  return bytes;
}

}  // namespace

QString MaterialTextExtractor::extensionOf(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot <= 0) return {};
  return name.sliced(dot + 1).toLower();
}

QString MaterialTextExtractor::clip(QStringView text, int budget) {
  const qsizetype limit = std::max(budget, 0);
  if (text.size() <= limit) return text.toString();
  return text.left(limit).toString() + QStringLiteral("\n…（已截斷）");
}

QString MaterialTextExtractor::readPlain(const QByteArray& bytes) {
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) return QString::fromLatin1(bytes);
  return text;
}

QString MaterialTextExtractor::extractDocx(const QByteArray& bytes, const MaterialZipLimits& limits) {
  return extractDocx(bytes, limits, std::numeric_limits<qsizetype>::max());
}

QString MaterialTextExtractor::extractDocx(const QByteArray& bytes, const MaterialZipLimits& limits,
                                          qsizetype wanted) {
  MaterialZipContainer zip(bytes, limits);
  const QString document = QStringLiteral("word/document.xml");
  if (!zip.contains(document)) return {};
  // The part is decoded and stripped as it inflates: neither its bytes nor its decoded text are ever
  // held whole. Once the text is longer than wanted, the rest only inflates, for its check sum.
  Utf8ChunkDecoder decoder;
  XmlTextStripper stripper;
  const auto outcome = zip.stream(document, [&](QByteArrayView chunk) {
    if (!stripper.holdsMoreThan(wanted)) stripper.append(decoder.decode(chunk));
  });
  if (outcome == MaterialZipContainer::Outcome::unreadable) return {};
  if (!stripper.holdsMoreThan(wanted)) stripper.append(decoder.finish());
  return stripper.finish();
}

namespace {

// Calls `onContent` with the content of every element of an entry that starts with `openPrefix` and ends
// at `closeTag`, as the entry inflates. False when the entry turns out unreadable: what was given must
// then be dropped, as such an entry reads as empty.
bool forEachElementOfEntry(MaterialZipContainer& zip, const QString& name, QStringView openPrefix,
                           QStringView closeTag, std::function<void(QStringView)> onContent) {
  Utf8ChunkDecoder decoder;
  XmlElementContents elements(openPrefix, closeTag, std::move(onContent));
  const auto outcome = zip.stream(name, [&](QByteArrayView chunk) { elements.append(decoder.decode(chunk)); });
  if (outcome == MaterialZipContainer::Outcome::unreadable) return false;
  elements.append(decoder.finish());
  return true;
}

}  // namespace

QString MaterialTextExtractor::extractPptx(const QByteArray& bytes, const MaterialZipLimits& limits) {
  return extractPptx(bytes, limits, std::numeric_limits<qsizetype>::max());
}

QString MaterialTextExtractor::extractPptx(const QByteArray& bytes, const MaterialZipLimits& limits,
                                          qsizetype wanted) {
  MaterialZipContainer zip(bytes, limits);
  struct Slide {
    qint64 number;
    QString name;
  };
  QList<Slide> slides;
  for (const QString& name : zip.entryNames()) {
    if (name.startsWith(QStringLiteral("ppt/slides/slide")) && name.endsWith(QStringLiteral(".xml"))) {
      slides.append({material_text::slideNumber(name), name});
    }
  }
  std::stable_sort(slides.begin(), slides.end(),
                   [](const Slide& a, const Slide& b) { return a.number < b.number; });
  BudgetedText text(wanted);
  for (const Slide& slide : slides) {
    if (text.full()) break;
    // A slide's lines stand only when the whole slide proves readable.
    const BudgetedText::Mark before = text.mark();
    const bool readable = forEachElementOfEntry(zip, slide.name, u"<a:t", u"</a:t>", [&](QStringView run) {
      if (text.full()) return;
      const QString line = material_text::stripXml(run);
      if (line.isEmpty()) return;
      text.append(line);
      text.append(u"\n");
    });
    if (!readable) text.dropAfter(before);
  }
  return text.take();
}

QString MaterialTextExtractor::extractXlsx(const QByteArray& bytes, const MaterialZipLimits& limits) {
  return extractXlsx(bytes, limits, std::numeric_limits<qsizetype>::max());
}

QString MaterialTextExtractor::extractXlsx(const QByteArray& bytes, const MaterialZipLimits& limits,
                                          qsizetype wanted) {
  MaterialZipContainer zip(bytes, limits);
  QStringList shared;
  const QString sharedName = QStringLiteral("xl/sharedStrings.xml");
  if (zip.contains(sharedName)) {
    const bool readable = forEachElementOfEntry(zip, sharedName, u"<si", u"</si>", [&](QStringView item) {
      shared.append(material_text::stripXml(item));
    });
    if (!readable) shared.clear();
  }
  QStringList sheets;
  for (const QString& name : zip.entryNames()) {
    if (name.startsWith(QStringLiteral("xl/worksheets/")) && name.endsWith(QStringLiteral(".xml"))) {
      sheets.append(name);
    }
  }
  std::sort(sheets.begin(), sheets.end());  // code-unit order: sheet10 before sheet2
  // The text is counted as it is built, not only the bytes inflated: one long shared string may be
  // named by every cell of a small sheet.
  BudgetedText text(wanted);
  for (const QString& sheet : sheets) {
    if (text.full()) break;
    const QString xml = QString::fromUtf8(zip.read(sheet));
    material_text::forEachCellValue(xml, [&](const material_text::CellValue& cell) {
      if (text.full()) return;
      if (!cell.sharedString) {
        text.append(cell.value);
        text.append(u"\n");
        return;
      }
      const auto index = material_text::parseDecimalIndex(cell.value);
      if (!index || *index < 0 || *index >= shared.size()) return;
      text.append(shared.at(qsizetype(*index)));
      text.append(u"\n");
    });
  }
  return text.take();
}

QString MaterialTextExtractor::extractPdfHeuristic(const QByteArray& bytes) {
  return material_text::pdfHeuristicText(bytes);
}

QString MaterialTextExtractor::extractPdfHeuristic(const QByteArray& bytes, qsizetype wanted) {
  return material_text::pdfHeuristicText(bytes, wanted);
}

QString MaterialTextExtractor::extractFileNow(const QString& path, const QString& title, int budget,
                                              const MaterialExtractionLimits& limits) {
  if (!QFileInfo(path).isFile()) return heading(title) + QStringLiteral("檔案不存在：") + path;
  try {
    const QString extension = extensionOf(path);
    QString body;
    if (extension == u"txt" || extension == u"md" || extension == u"csv") {
      body = readPlain(readCapped(path, limits.maxFileBytes));
    } else if (extension == u"docx") {
      body = extractDocx(readCapped(path, limits.maxFileBytes), limits.zip, std::max(budget, 0));
    } else if (extension == u"xlsx") {
      body = extractXlsx(readCapped(path, limits.maxFileBytes), limits.zip, std::max(budget, 0));
    } else if (extension == u"pptx") {
      body = extractPptx(readCapped(path, limits.maxFileBytes), limits.zip, std::max(budget, 0));
    } else if (extension == u"pdf") {
      body = extractPdfHeuristic(readCapped(path, limits.maxFileBytes), std::max(budget, 0));
    } else if (extension == u"doc" || extension == u"xls") {
      body = QStringLiteral("（舊版 ") + extension + QStringLiteral(" 無法可靠擷取全文，僅提供檔名供參考。）");
    } else {
      body = QStringLiteral("（不支援的格式：") + extension + QStringLiteral("）");
    }
    const QString part = clip(trimmedView(body), budget);
    if (part.isEmpty()) return heading(title) + QStringLiteral("無法擷取可讀文字。");
    return heading(title) + u'\n' + part;
  } catch (const MaterialExtractionError& error) {
    return heading(title) + QStringLiteral("擷取失敗：") + error.text();
  } catch (const std::exception& error) {
    return heading(title) + QStringLiteral("擷取失敗：") + QString::fromLocal8Bit(error.what());
  }
}

namespace {

// Reads one file on a pool thread. Free of `this`, so an extractor may go away while a read is pending.
QCoro::Task<QString> extractOnPool(QString path, QString title, int budget,
                                   MaterialExtractionLimits limits) {
  // The future is made in its own statement: g++ 12 destroys a temporary closure inside a co_await
  // operand twice (its captured strings would be released twice).
  auto future = QtConcurrent::run([path = std::move(path), title = std::move(title), budget, limits] {
    return MaterialTextExtractor::extractFileNow(path, title, budget, limits);
  });
  co_return co_await std::move(future);
}

}  // namespace

QCoro::Task<QString> MaterialTextExtractor::extractFile(QString path, QString title, int budget) const {
  return extractOnPool(std::move(path), std::move(title), budget, limits_);
}

QCoro::Task<QString> MaterialTextExtractor::extractMany(QList<MaterialSource> files) const {
  return extractManyWith(std::move(files), limits_);
}

QCoro::Task<QString> MaterialTextExtractor::extractManyWith(QList<MaterialSource> files,
                                                            MaterialExtractionLimits limits) {
  QString text;
  qsizetype remaining = kTotalBudget;
  for (const MaterialSource& file : files) {
    if (remaining < 1) break;
    const int budget = int(std::min<qsizetype>(remaining, kFileBudget));
    // The task is made in its own statement: g++ 12 destroys by-value arguments built inside a
    // co_await operand twice.
    auto reading = extractOnPool(file.path, file.title, budget, limits);
    const QString part = co_await std::move(reading);
    if (!text.isEmpty()) text += kSeparator;
    text += part;
    remaining = kTotalBudget - text.size();
  }
  co_return text;
}
