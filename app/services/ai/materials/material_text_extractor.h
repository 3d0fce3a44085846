#pragma once

#include "services/ai/materials/material_zip_container.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

// One material to read: an absolute file path and the title shown for it.
struct MaterialSource {
  QString path;
  QString title;
};

// Limits on what reading one material may cost.
struct MaterialExtractionLimits {
  qint64 maxFileBytes = qint64(200) * 1024 * 1024;
  MaterialZipLimits zip;
};

// Turns course material files into one plain text of bounded size, each file's part headed by its
// title. Plain text, Markdown and CSV are read as text; docx, xlsx and pptx through their ZIP
// container; PDF by a scan of its raw bytes. What cannot be read becomes a fixed notice in its place, so
// the caller always gets a text and never a failure. The reading runs on a pool thread; the operations
// are awaited on the calling thread.
class MaterialTextExtractor {
 public:
  static constexpr int kTotalBudget = 36000;
  static constexpr int kFileBudget = 12000;

  explicit MaterialTextExtractor(MaterialExtractionLimits limits = {}) : limits_(limits) {}

  // The parts of the files in the given order, separated by "\n---\n\n", each body within its budget
  // (12000 characters, and what is left of 36000 for the whole). Files are read one after another; once
  // the text reaches 36000 characters no further file is read. An empty list gives the empty text.
  QCoro::Task<QString> extractMany(QList<MaterialSource> files) const;

  // The part of one file, headed by its title, with its body clipped to `budget` characters.
  QCoro::Task<QString> extractFile(QString path, QString title, int budget) const;

  // The same as extractFile, done on the calling thread.
  static QString extractFileNow(const QString& path, const QString& title, int budget,
                                const MaterialExtractionLimits& limits = {});

  // The steps, for callers and tests that hold bytes or text already.
  static QString readPlain(const QByteArray& bytes);
  static QString extractDocx(const QByteArray& bytes, const MaterialZipLimits& limits = {});
  // The docx text taken no further than needed to know its first `wanted` characters (trimmed): when
  // the whole is longer, the result is a beginning of it that is longer than `wanted`. The part is still
  // inflated to its end, as a damaged part reads as empty.
  static QString extractDocx(const QByteArray& bytes, const MaterialZipLimits& limits, qsizetype wanted);
  static QString extractXlsx(const QByteArray& bytes, const MaterialZipLimits& limits = {});
  static QString extractPptx(const QByteArray& bytes, const MaterialZipLimits& limits = {});
  static QString extractPdfHeuristic(const QByteArray& bytes);
  // The same taken no further than needed to know the first `wanted` characters (trimmed), as the docx
  // reader does: the text is counted as it is built, and no more is added (nor further sheets or slides
  // read) once that is known.
  static QString extractXlsx(const QByteArray& bytes, const MaterialZipLimits& limits, qsizetype wanted);
  static QString extractPptx(const QByteArray& bytes, const MaterialZipLimits& limits, qsizetype wanted);
  static QString extractPdfHeuristic(const QByteArray& bytes, qsizetype wanted);
  static QString clip(QStringView text, int budget);
  // The extension of a file name: after its last dot, lower-cased; empty when there is no dot or the
  // only dot leads the name.
  static QString extensionOf(const QString& path);

 private:
  static QCoro::Task<QString> extractManyWith(QList<MaterialSource> files, MaterialExtractionLimits limits);

  MaterialExtractionLimits limits_;
};
