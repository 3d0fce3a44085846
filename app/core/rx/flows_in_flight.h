#pragma once

namespace rx {

// How many view-model flows (ViewModel::runFlow) have started and not yet ended. A flow can outlive its
// page (an answer still being stored after the quiz closed); whoever tears the container down (a test's
// screen harness) lets them end first, since they may still read from it.
int flowsInFlight();

}  // namespace rx
