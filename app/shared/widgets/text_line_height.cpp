#include "shared/widgets/text_line_height.h"

#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

void TextLineHeight::apply(QQuickTextDocument* document, qreal factor) const {
  if (document == nullptr || document->textDocument() == nullptr) return;
  QTextDocument* text = document->textDocument();
  // Block by block, through cursors that do not move: moving one (a selection of the whole document)
  // needs a layout, which the text item may be rebuilding when its text changes. All in one edit
  // block, so that the document reports one change and is laid out once, not once per paragraph.
  QTextCursor edit(text);
  edit.beginEditBlock();
  for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
    QTextBlockFormat format = block.blockFormat();
    format.setLineHeight(factor * 100, QTextBlockFormat::ProportionalHeight);
    QTextCursor(block).setBlockFormat(format);
  }
  edit.endEditBlock();
}
