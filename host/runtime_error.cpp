#include "host/runtime_error.h"

#include <cstdio>

void (*RuntimeErrorHook)(const wchar_t* text) = nullptr;

// Until the window exists there is nobody to show a box to; the message goes to the
// standard error stream so it is not lost.
void ReportRuntimeError(const wchar_t* text) {
  if (RuntimeErrorHook) {
    RuntimeErrorHook(text);
    return;
  }
  std::fprintf(stderr, "Process Runtime Error: %ls\n", text);
}
