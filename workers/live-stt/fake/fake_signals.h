#pragma once

// For the test builds of the worker: with TALLOWIN_FAKE_INTERRUPTIBLE set, SIGUSR1 runs an empty handler
// installed without SA_RESTART, so a signal that arrives while the worker waits in read() or write()
// interrupts that call (EINTR) instead of being ignored or restarted by the system. The tests send it to
// see that the worker's channel goes on.

#include <QtGlobal>

#include <csignal>

namespace fake_worker {

inline void onInterrupt(int) {}

inline void installInterruptHandler() {
  if (qEnvironmentVariableIsEmpty("TALLOWIN_FAKE_INTERRUPTIBLE")) return;
  struct sigaction action = {};
  action.sa_handler = &onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the interrupted call fails with EINTR
  sigaction(SIGUSR1, &action, nullptr);
}

}  // namespace fake_worker
