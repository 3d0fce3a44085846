#pragma once

#include "platform/preference_store.h"
#include "shared/ports/dialog_port.h"
#include "shared/ports/nav_port.h"
#include "shared/ports/snack_port.h"

#include <memory>

// What a flow started by a screen may use of that screen: whether it is still shown, its dialogs, its
// snack bars, navigation and the shared preference store. A flow that awaits checks `mounted()` before
// it shows anything, so a screen that was closed meanwhile gets no dialog.
class ViewContext {
 public:
  virtual ~ViewContext() = default;

  // False once the screen has been closed.
  virtual bool mounted() const = 0;
  // Shared, so that a flow can keep the port for as long as its dialog is open.
  virtual std::shared_ptr<DialogPort> dialogPort() const = 0;
  virtual std::shared_ptr<NavPort> nav() const = 0;
  virtual std::shared_ptr<SnackPort> snacks() const = 0;
  // The process's one preference store (preferenceStoreProvider).
  virtual std::shared_ptr<PreferenceStore> preferenceStore() const = 0;
};
