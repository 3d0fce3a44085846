#pragma once

#include <QVariant>

// A row id handed to a page as a route argument (a number, or the text of one from the path); -1 when
// it is neither, which the page shows as a row that does not exist.
inline qint64 routeIdOrNone(const QVariant& value) {
  bool isNumber = false;
  const qint64 id = value.toLongLong(&isNumber);
  return isNumber ? id : -1;
}
