/*
 * Keeps a page's sharing switch in memory, signals only when its value really changes, and pops
 * the page on close.
 */
#include "features/live_text/presentation/live_text_view_model.h"

LiveTextViewModel::LiveTextViewModel(QObject* parent) : ScreenViewModel(parent) {}

LiveTextViewModel::LiveTextViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent) {}

void LiveTextViewModel::setShared(bool shared) {
  if (shared == shared_) return;
  shared_ = shared;
  emit sharedChanged();
}

void LiveTextViewModel::close() { context()->nav()->pop(); }
