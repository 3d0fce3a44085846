/*
 * Writes ZIP archives entry by entry, either letting QuaZip compress the content or passing on
 * bytes that are already deflated. For a raw entry whose headers match its data, rawDeflate and
 * zipCrc take the same bytes and the declared size is their length. The XML helpers build part
 * content that can be written as an entry.
 */
#include "support/zip_fixture.h"

#include <gtest/gtest.h>

#include <quazip/quacrc32.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <stdexcept>

namespace test_support {

namespace {

void openForWriting(QuaZip& zip, const QString& path) {
  if (!zip.open(QuaZip::mdCreate)) throw std::runtime_error("cannot create " + path.toStdString());
}

}  // namespace

void writeZip(const QString& path, const QList<ZipEntry>& entries) {
  QuaZip zip(path);
  openForWriting(zip, path);
  for (const ZipEntry& entry : entries) {
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.name))) {
      throw std::runtime_error("cannot add " + entry.name.toStdString());
    }
    file.write(entry.content);
    file.close();
  }
  zip.close();
  // close() returns nothing, so an error while the central directory is written shows only in
  // getZipError().
  if (zip.getZipError() != UNZ_OK) throw std::runtime_error("cannot finish " + path.toStdString());
}

void writeRawZip(const QString& path, const QList<RawZipEntry>& entries) {
  QuaZip zip(path);
  openForWriting(zip, path);
  for (const RawZipEntry& entry : entries) {
    QuaZipNewInfo info(entry.name);
    info.uncompressedSize = entry.declaredSize;
    QuaZipFile file(&zip);
    // In raw mode QuaZip neither compresses nor computes size and checksum, so the given ones are
    // recorded; Z_DEFLATED still names the method readers must use.
    if (!file.open(QIODevice::WriteOnly, info, nullptr, entry.crc, Z_DEFLATED, Z_DEFAULT_COMPRESSION,
                   /*raw=*/true)) {
      throw std::runtime_error("cannot add " + entry.name.toStdString());
    }
    file.write(entry.deflated);
    file.close();
  }
  zip.close();
  if (zip.getZipError() != UNZ_OK) throw std::runtime_error("cannot finish " + path.toStdString());
}

QByteArray rawDeflate(const QByteArray& data) {
  // qCompress gives a 4-byte length, a 2-byte zlib header, the deflate stream and a 4-byte Adler-32.
  const QByteArray wrapped = qCompress(data, 1);
  // Skips 4 + 2 leading bytes and drops 4 trailing ones: 30 wrapped bytes leave 20, starting at
  // offset 6.
  return wrapped.sliced(6, wrapped.size() - 10);
}

quint32 zipCrc(const QByteArray& data) {
  QuaCrc32 crc;
  return crc.calculate(data);
}

QByteArray docxDocumentXml(const QString& bodyXml) {
  // The body goes in unescaped, so it must be well-formed XML using the w prefix bound here.
  return xmlPart(QStringLiteral(
                     "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                     "<w:body>") +
                 bodyXml + QStringLiteral("</w:body></w:document>"));
}

QByteArray xmlPart(const QString& xml) {
  return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n") + xml).toUtf8();
}

}  // namespace test_support
