// The line height a TextEdit takes through TextLineHeight: every paragraph gets it, and the document
// reports the change once (each report lays the text out again: a piece of the reader holds a hundred
// or more lines of a table).

#include "shared/widgets/text_line_height.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

namespace {

TEST(TextLineHeight, EveryParagraphInOneChange) {
  struct Case {
    const char* what;
    QString text;
    int paragraphs;
  };
  QString table;
  for (int i = 0; i < 150; ++i) table += QStringLiteral("%1,21.5,32\n").arg(i);
  table.chop(1);
  const std::vector<Case> cases{{"one line", QStringLiteral("A single line of text."), 1},
                                {"a table of 150 lines", table, 150},
                                {"empty", QString(), 1}};
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nTextEdit { width: 400; wrapMode: TextEdit.Wrap; textFormat: TextEdit.PlainText }",
                    QUrl(QStringLiteral("qrc:/tests/LineHeightEdit.qml")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QObject> edit(component.createWithInitialProperties({{QStringLiteral("text"), c.text}}));
    ASSERT_NE(edit, nullptr) << component.errorString().toStdString();
    auto* document = edit->property("textDocument").value<QQuickTextDocument*>();
    ASSERT_NE(document, nullptr);
    QTextDocument* text = document->textDocument();
    ASSERT_EQ(text->blockCount(), c.paragraphs);
    QSignalSpy changes(text, &QTextDocument::contentsChange);

    TextLineHeight().apply(document, 1.5);

    EXPECT_EQ(changes.count(), 1);
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
      EXPECT_EQ(block.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
      EXPECT_DOUBLE_EQ(block.blockFormat().lineHeight(), 150.0);
    }
    EXPECT_EQ(edit->property("text").toString(), c.text);
  }
}

}  // namespace
