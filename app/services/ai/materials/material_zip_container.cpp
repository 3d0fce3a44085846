#include "services/ai/materials/material_zip_container.h"

#include "services/ai/materials/material_extraction_error.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace {

constexpr qint64 kReadChunk = 256 * 1024;

}  // namespace

MaterialZipContainer::MaterialZipContainer(const QByteArray& bytes, MaterialZipLimits limits)
    : limits_(limits) {
  device_.setData(bytes);
  zip_ = std::make_unique<QuaZip>(&device_);
  if (!zip_->open(QuaZip::mdUnzip)) throw MaterialExtractionError(material_text::notZipText());
  for (bool more = zip_->goToFirstFile(); more; more = zip_->goToNextFile()) {
    QuaZipFileInfo64 info;
    if (!zip_->getCurrentFileInfo(&info)) throw MaterialExtractionError(material_text::notZipText());
    if (!declaredSizes_.contains(info.name)) declaredSizes_.insert(info.name, info.uncompressedSize);
    names_.append(info.name);
  }
  if (zip_->getZipError() != UNZ_OK) throw MaterialExtractionError(material_text::notZipText());
}

MaterialZipContainer::~MaterialZipContainer() {
  if (zip_ && zip_->isOpen()) zip_->close();
}

QByteArray MaterialZipContainer::read(const QString& name) {
  const auto declared = declaredSizes_.constFind(name);
  if (declared == declaredSizes_.constEnd()) return {};
  if (*declared > quint64(limits_.maxEntryBytes)) {
    throw MaterialExtractionError(material_text::entryTooLargeText(name, limits_.maxEntryBytes));
  }
  if (totalRead_ + qint64(*declared) > limits_.maxTotalBytes) {
    throw MaterialExtractionError(material_text::containerTooLargeText(limits_.maxTotalBytes));
  }
  if (!zip_->setCurrentFile(name, QuaZip::csSensitive)) return {};

  QuaZipFile file(zip_.get());
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray content;
  content.reserve(qsizetype(*declared));
  QByteArray chunk(kReadChunk, Qt::Uninitialized);
  while (true) {
    const qint64 got = file.read(chunk.data(), chunk.size());
    if (got < 0) return {};
    if (got == 0) break;
    // The declared size may lie: count what actually comes out of the inflater.
    if (content.size() + got > limits_.maxEntryBytes) {
      throw MaterialExtractionError(material_text::entryTooLargeText(name, limits_.maxEntryBytes));
    }
    if (totalRead_ + content.size() + got > limits_.maxTotalBytes) {
      throw MaterialExtractionError(material_text::containerTooLargeText(limits_.maxTotalBytes));
    }
    content.append(chunk.constData(), got);
  }
  file.close();
  if (file.getZipError() != UNZ_OK) return {};  // damaged data (for example a CRC mismatch)
  totalRead_ += content.size();
  return content;
}
