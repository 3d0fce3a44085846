/*
 * Exposes the busy flag to QML as a read-only property.
 */
#pragma once

#include "core/rx/view_model.h"

#include <QtQml/qqmlregistration.h>

// Whether the cloud-transcription barrier covers the window: follows cloudSttBusyProvider.
class CloudSttBarrierViewModel : public rx::ViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

 public:
  // QML creates elements through this constructor, so it must stay callable without arguments; the
  // other takes the container explicitly.
  explicit CloudSttBarrierViewModel(QObject* parent = nullptr);
  explicit CloudSttBarrierViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  bool busy() const;

 signals:
  void busyChanged();
};
