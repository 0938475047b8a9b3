// The program's end: after WinMain (CompatExit) and TerminateProcess. With a thread that
// was terminated or still runs, the end skips static destructors (see threads.h).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "compat/win32/terminal.h"
#include "compat/win32/threads.h"
#include "win32/compat.h"

using namespace compat;

namespace {
// Another thread may be anywhere, even inside the C library with one of its locks held:
// flush only the streams nobody holds, run no destructors, and end now.
[[noreturn]] void EndNow(int code) {
  FILE* streams[] = {stdout, stderr};
  for (FILE* stream : streams) {
    if (ftrylockfile(stream) == 0) {
      fflush_unlocked(stream);
      funlockfile(stream);
    }
  }
  _exit(code);
}
}  // namespace

void CompatExit(int code) {
  RestoreTerminal();
  if (!AnyThreadTerminated() && !AnyCreatedThreadAlive()) std::exit(code);
  EndNow(code);
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  // Only this process: others are not this subset's to end.
  if (process != GetCurrentProcess()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  RestoreTerminal();
  EndNow(int(exitCode));
}
