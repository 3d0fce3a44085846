/*
 * Builds the wording of material read failures as plain strings, with limits given in bytes shown
 * as mebibytes.
 */
#include "services/ai/materials/material_extraction_error.h"

namespace material_text {

namespace {

// Integer division drops any fraction: 1572864 bytes, one and a half mebibytes, reads "1 MiB".
QString mebibytes(qint64 bytes) { return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MiB"); }

}  // namespace

QString fileTooLargeText(qint64 limitBytes) {
  return QStringLiteral("the file is larger than ") + mebibytes(limitBytes);
}

QString fileUnreadableText(const QString& reason) {
  return QStringLiteral("the file cannot be read (") + reason + u')';
}

QString notZipText() { return QStringLiteral("the file is not a readable ZIP container"); }

QString containerTooLargeText(qint64 limitBytes) {
  return QStringLiteral("the parts to read unpack to more than ") + mebibytes(limitBytes) +
         QStringLiteral(" together");
}

}  // namespace material_text
