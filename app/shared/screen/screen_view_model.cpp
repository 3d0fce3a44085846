/*
 * Both constructors build the page's context once, from the ports and preferences read then, and
 * failure messages go through it until the destructor unmounts it.
 */
#include "shared/screen/screen_view_model.h"

#include "platform/platform_providers.h"
#include "shared/ports/screen_ports.h"
#include "shared/screen/page_view_context.h"

ScreenViewModel::ScreenViewModel(QObject* parent) : rx::ViewModel(parent) { createContext(); }

ScreenViewModel::ScreenViewModel(rx::ProviderContainer& container, QObject* parent)
    : rx::ViewModel(container, parent) {
  createContext();
}

// Resetting the pointer would not be enough, since flows may still share the context and ask it
// `mounted()`.
ScreenViewModel::~ScreenViewModel() { context_->unmount(); }

std::shared_ptr<ViewContext> ScreenViewModel::context() const { return context_; }

void ScreenViewModel::createContext() {
  context_ = std::make_shared<PageViewContext>(read(screenPortsProvider), read(preferenceStoreProvider));
}

void ScreenViewModel::flowFailed(const QString& message) {
  // Once unmounted, the message is dropped.
  if (context_->mounted()) context_->snacks()->showText(message);
}
