#pragma once

#include "shared/screen/async_list_model.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Makes AsyncListModel a type QML (and qmllint) knows, so that pages bind to its `loading`, `error` and
// `count`; view models create it, QML never does.
class AsyncListModelForeign {
  Q_GADGET
  QML_FOREIGN(AsyncListModel)
  QML_NAMED_ELEMENT(AsyncListModel)
  QML_UNCREATABLE("A view model owns its list model")
};
