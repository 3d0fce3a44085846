/*
 * Turns keep-awake requests into one acquire and one release, guarded by a process-wide flag. The
 * adaptor is made lazily, so after a reset the next call creates it again.
 */
#include "services/audio/background_capture.h"

#include <QCoreApplication>

namespace {

bool active = false;
bool cleanupRegistered = false;
std::shared_ptr<KeepAwake> adaptor;

void dropAdaptor() { adaptor.reset(); }

KeepAwake* currentAdaptor() {
  if (!adaptor) {
    adaptor = createPlatformKeepAwake();
    // The D-Bus adaptor must not outlive the application object.
    if (!cleanupRegistered) {
      cleanupRegistered = true;
      qAddPostRoutine(dropAdaptor);
    }
  }
  return adaptor.get();
}

}  // namespace

void BackgroundCapture::begin() {
  if (active) return;
  // Set before the adaptor is asked, so even when acquire throws, the capture counts as active and
  // end() still sends its release.
  active = true;
  try {
    currentAdaptor()->acquire();
  } catch (...) {
  }
}

void BackgroundCapture::end() {
  if (!active) return;
  active = false;
  try {
    currentAdaptor()->release();
  } catch (...) {
  }
}

bool BackgroundCapture::isActive() { return active; }

std::shared_ptr<KeepAwake> BackgroundCapture::setKeepAwake(std::shared_ptr<KeepAwake> keepAwake) {
  std::shared_ptr<KeepAwake> previous = std::move(adaptor);
  adaptor = std::move(keepAwake);
  return previous;
}
