#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QuaZip;

// Limits on what a ZIP container may cost. A few kilobytes can inflate to gigabytes, so every entry is
// read no further than its cap (counted on what comes out of the inflater, whatever its central directory
// declares), and the sum of the entries read from one container is capped too: reading a container never
// costs more than the largest plain file we accept.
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

  // How far an entry could be read.
  enum class Outcome {
    whole,       // every byte, check sum verified
    clipped,     // its first maxEntryBytes bytes; the rest was never inflated
    unreadable,  // missing, unknown method, encryption or damaged data: what was given must be dropped
  };

  // Gives the uncompressed bytes of the entry with exactly this name to `onBytes`, in chunks, up to the
  // entry cap. Damage may only show at the end (a check sum), so a caller keeps what it made of the
  // chunks until the outcome says whether it stands. Throws MaterialExtractionError when the container's
  // running total would go over its cap.
  Outcome stream(const QString& name, const std::function<void(QByteArrayView)>& onBytes);

  // The uncompressed bytes of the entry, its first maxEntryBytes when it is larger; empty when it is
  // unreadable. Throws as stream does.
  QByteArray read(const QString& name);

 private:
  MaterialZipLimits limits_;
  QBuffer device_;
  std::unique_ptr<QuaZip> zip_;
  QStringList names_;
  QHash<QString, quint64> declaredSizes_;
  qint64 totalRead_ = 0;
};
