#include "shared/widgets/text_line_height.h"

#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

void TextLineHeight::apply(QQuickTextDocument* document, qreal factor) const {
  if (document == nullptr || document->textDocument() == nullptr) return;
  // Block by block, through a cursor that does not move: moving one (a selection of the whole document)
  // needs a layout, which the text item may be rebuilding when its text changes.
  for (QTextBlock block = document->textDocument()->begin(); block.isValid(); block = block.next()) {
    QTextBlockFormat format = block.blockFormat();
    format.setLineHeight(factor * 100, QTextBlockFormat::ProportionalHeight);
    QTextCursor(block).setBlockFormat(format);
  }
}
