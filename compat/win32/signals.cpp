// Termination signals, turned into the close a desktop would send.
//
// The three signals are blocked in every thread (the mask is set before any thread starts,
// and threads inherit it), so none of them interrupts the program's own code; one thread
// of ours waits for them with sigwait and does its work outside any signal handler, where
// posting a message is allowed.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "compat/win32/terminal.h"
#include "compat/win32/window_table.h"
#include "win32/compat.h"

namespace {

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

void* WaitForSignals(void*) {
  const sigset_t set = TerminationSignals();
  bool closing = false;
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    // The first signal asks the windows to close; when there are none yet, or the close
    // did not end the program and the signal comes again, it ends now.
    if (!closing && compat::CloseTopLevelWindows() > 0) {
      closing = true;
      continue;
    }
    compat::RestoreTerminal();
    _exit(128 + signal);
  }
  return nullptr;
}

}  // namespace

void CompatHandleTerminationSignals() {
  static bool started = false;
  if (started) return;
  started = true;
  // A closed pipe and a write past the file-size limit (ulimit -f) fail the write instead
  // of ending the program: EPIPE and EFBIG, errors the caller handles.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  const sigset_t set = TerminationSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, WaitForSignals, nullptr) == 0) {
    pthread_detach(thread);
  } else {
    // Without the waiting thread the signals keep their usual effect.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
}
