#include "core/rx/view_model.h"

#include <stdexcept>

namespace rx {

namespace {

ProviderContainer& rootOrThrow() {
  ProviderContainer* root = ProviderContainer::root();
  if (root == nullptr) throw std::logic_error("a view model was created before the provider container");
  return *root;
}

}  // namespace

ViewModel::ViewModel(QObject* parent) : ViewModel(rootOrThrow(), parent) {}

ViewModel::ViewModel(ProviderContainer& container, QObject* parent) : QObject(parent), container_(&container) {}

ViewModel::~ViewModel() { stopListening(); }

void ViewModel::stopListening() {
  // Closed one by one from a moved-out list: closing may run code that touches this object.
  for (auto& subscription : std::exchange(subscriptions_, {})) subscription.close();
}

}  // namespace rx
