#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QQuickTextDocument>

// Line height for a TextEdit, which (unlike Text) has no `lineHeight` in Qt 6.4: sets every block of its
// document to `factor` times the normal height. Setting a new text resets the document, so a TextEdit
// calls it again from `onTextChanged`:
//
//   TextEdit { id: body; onTextChanged: TextLineHeight.apply(body.textDocument, 1.5) }
class TextLineHeight : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  Q_INVOKABLE void apply(QQuickTextDocument* document, qreal factor) const;
};
