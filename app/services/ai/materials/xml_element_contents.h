#pragma once

#include <QString>
#include <QStringView>

#include <functional>

// The contents of elements in XML fed in chunks of any size, found as material_text::forEachElementContent
// finds them in the whole: every element that starts with `openPrefix` (the rest of its start tag up to
// the next ">" is skipped) and ends at the next `closeTag`, in document order and without overlap. Only
// the content of an element still open is held between chunks.
class XmlElementContents {
 public:
  XmlElementContents(QStringView openPrefix, QStringView closeTag, std::function<void(QStringView)> onContent);

  void append(QStringView xml);

 private:
  enum class Seek { open, tagEnd, close };

  QString openPrefix_;
  QString closeTag_;
  std::function<void(QStringView)> onContent_;
  Seek seek_ = Seek::open;
  QString buffer_;
  qsizetype start_ = 0;     // what comes before has been dealt with
  qsizetype searched_ = 0;  // where the search for the close tag goes on
};
