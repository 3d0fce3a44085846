/*
 * Answers from the container's state at each call instead of watching the session; the closure
 * holds a plain pointer, so the container must outlive it.
 */
#include "features/recording/recording_activity.h"

#include "features/recording/recording_session_notifier.h"
#include "models/recording_activity.h"

rx::Override recordingUnderWayOverride() {
  return recordingUnderWayProvider.overrideWith([](rx::Ref& ref) -> RecordingUnderWay {
    rx::ProviderContainer* container = &ref.container();
    return [container] {
      return container->exists(recordingSessionProvider) && container->read(recordingSessionProvider).isActive();
    };
  });
}
