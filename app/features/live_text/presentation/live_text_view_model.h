#pragma once

#include "shared/screen/screen_view_model.h"

#include <QtQml/qqmlregistration.h>

// The live-text page: one sharing switch that lives only as long as the page (off whenever the page
// opens; nothing is stored or sent) and the way back.
class LiveTextViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool shared READ shared WRITE setShared NOTIFY sharedChanged)

 public:
  explicit LiveTextViewModel(QObject* parent = nullptr);
  explicit LiveTextViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  bool shared() const { return shared_; }
  void setShared(bool shared);

  // Cancel: leaves the page.
  Q_INVOKABLE void close();

 signals:
  void sharedChanged();

 private:
  bool shared_ = false;
};
