#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class QuaZip;

// Limits on what a ZIP container may cost. A few kilobytes can inflate to gigabytes, so every entry read
// is capped (checked against the size its central directory declares, then again while inflating), and
// so is the sum of the entries read from one container: reading a container never costs more than the
// largest plain file we accept.
struct MaterialZipLimits {
  qint64 maxEntryBytes = qint64(64) * 1024 * 1024;
  qint64 maxTotalBytes = qint64(200) * 1024 * 1024;
};

// An OOXML container (docx, xlsx, pptx) held in memory, read through QuaZip.
class MaterialZipContainer {
 public:
  // Opens the archive; throws MaterialExtractionError when it is not a readable ZIP.
  explicit MaterialZipContainer(const QByteArray& bytes, MaterialZipLimits limits = {});
  ~MaterialZipContainer();
  MaterialZipContainer(const MaterialZipContainer&) = delete;
  MaterialZipContainer& operator=(const MaterialZipContainer&) = delete;

  // Entry names in archive order.
  const QStringList& entryNames() const { return names_; }
  bool contains(const QString& name) const { return declaredSizes_.contains(name); }

  // The uncompressed bytes of the entry with exactly this name. A missing entry, or one whose content
  // cannot be given (unknown method, encryption, damaged data), reads as empty. Throws
  // MaterialExtractionError when the entry or the container's running total goes over its cap.
  QByteArray read(const QString& name);

 private:
  MaterialZipLimits limits_;
  QBuffer device_;
  std::unique_ptr<QuaZip> zip_;
  QStringList names_;
  QHash<QString, quint64> declaredSizes_;
  qint64 totalRead_ = 0;
};
