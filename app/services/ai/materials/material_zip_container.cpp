/*
 * Indexes a ZIP archive held in memory and inflates its entries under a cap per entry and one for
 * the container. The constructor walks the directory once for names and declared sizes; stream
 * looks a name up there and pushes chunks to its callback, and read gathers those chunks. Reads
 * share one archive cursor and one running total, so an entry read twice counts twice.
 */
#include "services/ai/materials/material_zip_container.h"

#include "services/ai/materials/material_extraction_error.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <algorithm>

namespace {

constexpr qint64 kReadChunk = 256 * 1024;

}  // namespace

MaterialZipContainer::MaterialZipContainer(const QByteArray& bytes, MaterialZipLimits limits)
    : limits_(limits) {
  // QuaZip reads through a pointer to device_, so the buffer must outlive zip_; the member order
  // sees to that.
  device_.setData(bytes);
  zip_ = std::make_unique<QuaZip>(&device_);
  if (!zip_->open(QuaZip::mdUnzip)) throw MaterialExtractionError(material_text::notZipText());
  for (bool more = zip_->goToFirstFile(); more; more = zip_->goToNextFile()) {
    QuaZipFileInfo64 info;
    if (!zip_->getCurrentFileInfo(&info)) throw MaterialExtractionError(material_text::notZipText());
    // A repeated name keeps the size of its first entry, though names_ lists it each time.
    if (!declaredSizes_.contains(info.name)) declaredSizes_.insert(info.name, info.uncompressedSize);
    names_.append(info.name);
  }
  // The walk stops with false after the last entry and on an error alike; the error code tells
  // them apart.
  if (zip_->getZipError() != UNZ_OK) throw MaterialExtractionError(material_text::notZipText());
}

MaterialZipContainer::~MaterialZipContainer() {
  if (zip_ && zip_->isOpen()) zip_->close();
}

MaterialZipContainer::Outcome MaterialZipContainer::stream(const QString& name,
                                                          const std::function<void(QByteArrayView)>& onBytes) {
  const auto declared = declaredSizes_.constFind(name);
  if (declared == declaredSizes_.constEnd()) return Outcome::unreadable;
  // Compared unsigned, so a huge declared size cannot turn negative. With the default limits a
  // declared 100 MiB counts as 64 MiB, which throws below once 150 MiB have been read.
  const qint64 expected = qint64(std::min<quint64>(*declared, quint64(limits_.maxEntryBytes)));
  if (totalRead_ + expected > limits_.maxTotalBytes) {
    throw MaterialExtractionError(material_text::containerTooLargeText(limits_.maxTotalBytes));
  }
  if (!zip_->setCurrentFile(name, QuaZip::csSensitive)) return Outcome::unreadable;

  QuaZipFile file(zip_.get());
  if (!file.open(QIODevice::ReadOnly)) return Outcome::unreadable;
  QByteArray chunk(kReadChunk, Qt::Uninitialized);
  qint64 given = 0;
  bool clipped = false;
  while (true) {
    // The declared size may lie: count what actually comes out of the inflater. One byte past the cap
    // is asked for, to tell an entry of exactly the cap from a longer one.
    const qint64 want = std::min<qint64>(chunk.size(), limits_.maxEntryBytes + 1 - given);
    const qint64 got = file.read(chunk.data(), want);
    if (got < 0) return Outcome::unreadable;
    if (got == 0) break;
    // With a cap of 10 and 10 bytes given, one more byte makes got 1 and usable 0: clipped, with
    // nothing passed on.
    const qint64 usable = std::min<qint64>(got, limits_.maxEntryBytes - given);
    if (totalRead_ + given + usable > limits_.maxTotalBytes) {
      throw MaterialExtractionError(material_text::containerTooLargeText(limits_.maxTotalBytes));
    }
    if (usable > 0) onBytes(QByteArrayView(chunk.constData(), usable));
    given += usable;
    if (usable < got) {
      clipped = true;
      break;
    }
  }
  // An entry left before its end has no check sum to verify; closing it reports no error for that.
  file.close();
  totalRead_ += given;
  if (clipped) return Outcome::clipped;
  if (file.getZipError() != UNZ_OK) return Outcome::unreadable;  // damaged data (a check sum mismatch)
  return Outcome::whole;
}

QByteArray MaterialZipContainer::read(const QString& name) {
  QByteArray content;
  const auto declared = declaredSizes_.constFind(name);
  if (declared != declaredSizes_.constEnd()) {
    content.reserve(qsizetype(std::min<quint64>(*declared, quint64(limits_.maxEntryBytes))));
  }
  // A clipped entry keeps its beginning; an unreadable one loses the chunks already gathered.
  if (stream(name, [&](QByteArrayView bytes) { content.append(bytes); }) == Outcome::unreadable) return {};
  return content;
}
