#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// ZIP fixtures written with QuaZip: OOXML containers (docx, xlsx, pptx) without an office suite, and
// hostile archives whose central directory declares sizes that the test chooses.
namespace test_support {

struct ZipEntry {
  QString name;
  QByteArray content;
};

// Writes a deflated ZIP archive holding the entries in this order.
void writeZip(const QString& path, const QList<ZipEntry>& entries);

// An entry stored as given: `deflated` is written as the compressed data, and `declaredSize` and `crc`
// go into the headers unchecked.
struct RawZipEntry {
  QString name;
  QByteArray deflated;
  quint64 declaredSize;
  quint32 crc;
};

void writeRawZip(const QString& path, const QList<RawZipEntry>& entries);

// A raw deflate stream (no zlib header or trailer) of `data`, and the CRC-32 a ZIP header holds for it.
QByteArray rawDeflate(const QByteArray& data);
quint32 zipCrc(const QByteArray& data);

// Minimal OOXML parts around the given body XML.
QByteArray docxDocumentXml(const QString& bodyXml);
QByteArray xmlPart(const QString& xml);

}  // namespace test_support
