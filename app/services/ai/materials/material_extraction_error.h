#pragma once

#include <QString>

#include <stdexcept>

// A failure while reading one material file. Its text follows "擷取失敗：" in that file's part of the
// material text, so it says what went wrong in a few plain words.
class MaterialExtractionError : public std::runtime_error {
 public:
  explicit MaterialExtractionError(const QString& text)
      : std::runtime_error(text.toStdString()), text_(text) {}
  const QString& text() const { return text_; }

 private:
  QString text_;
};

// The texts of these failures, kept in one place.
namespace material_text {

QString fileTooLargeText(qint64 limitBytes);
QString fileUnreadableText(const QString& reason);
QString notZipText();
QString containerTooLargeText(qint64 limitBytes);

}  // namespace material_text
