/*
 * Turns changes of the busy provider into the property's notify signal; the value is read from the
 * provider on each call, so no copy can go stale.
 */
#include "features/lecture/widgets/cloud_stt_barrier_view_model.h"

#include "features/lecture/providers/cloud_stt_busy.h"

CloudSttBarrierViewModel::CloudSttBarrierViewModel(QObject* parent) : rx::ViewModel(parent) {
  notifyOn(cloudSttBusyProvider, &CloudSttBarrierViewModel::busyChanged);
}

CloudSttBarrierViewModel::CloudSttBarrierViewModel(rx::ProviderContainer& container, QObject* parent)
    : rx::ViewModel(container, parent) {
  notifyOn(cloudSttBusyProvider, &CloudSttBarrierViewModel::busyChanged);
}

bool CloudSttBarrierViewModel::busy() const { return read(cloudSttBusyProvider); }
