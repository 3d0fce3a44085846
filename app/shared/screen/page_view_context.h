#pragma once

#include "shared/ports/screen_ports.h"
#include "shared/ports/view_context.h"

// The view context of one shown page: mounted from its creation until `unmount` (its view model's
// destruction). Flows keep it by shared pointer, so it outlives the page they were started from.
class PageViewContext final : public ViewContext {
 public:
  PageViewContext(ScreenPorts ports, std::shared_ptr<PreferenceStore> preferences)
      : ports_(std::move(ports)), preferences_(std::move(preferences)) {}

  bool mounted() const override { return mounted_; }
  std::shared_ptr<DialogPort> dialogPort() const override { return ports_.dialogs; }
  std::shared_ptr<NavPort> nav() const override { return ports_.nav; }
  std::shared_ptr<SnackPort> snacks() const override { return ports_.snacks; }
  std::shared_ptr<PreferenceStore> preferenceStore() const override { return preferences_; }

  void unmount() { mounted_ = false; }

 private:
  ScreenPorts ports_;
  std::shared_ptr<PreferenceStore> preferences_;
  bool mounted_ = true;
};
