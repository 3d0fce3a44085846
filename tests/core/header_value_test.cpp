// Which texts may go into an HTTP header value as they stand.

#include "core/header_value.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(HeaderValue, ControlCharactersAnywhereAreRefusedEverythingElseKept) {
  struct Case {
    QString value;
    bool safe;
  };
  const Case cases[] = {
      {QString(), true},
      {QStringLiteral("sk-proj-AbC_123.xyz=="), true},
      {QStringLiteral("Bearer eyJ a b"), true},
      {QStringLiteral("clé ключ 鍵 \U0001F511"), true},
      {QStringLiteral("\u0080\u009f"), true},  // C1 controls are not bytes a server splits on in UTF-8
      {QStringLiteral("sk\r\nX-Injected: 1"), false},
      {QStringLiteral("sk\n"), false},
      {QStringLiteral("\rsk"), false},
      {QStringLiteral("s\tk"), false},
      {QString(QChar(0)) + QStringLiteral("sk"), false},
      {QStringLiteral("sk\x1f"), false},
      {QStringLiteral("sk\x7f"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(isHeaderSafe(c.value), c.safe) << c.value.toStdString();
}

}  // namespace
