#pragma once

#include "shared/screen/screen_view_model.h"

#include <QtQml/qqmlregistration.h>

// The bookmarks page ("/recording/:id/bookmarks"): a fixed empty state that reads no data; its only
// operation is the way back.
class BookmarksViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit BookmarksViewModel(QObject* parent = nullptr);
  explicit BookmarksViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  Q_INVOKABLE void back();
};
