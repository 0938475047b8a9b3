/*
 * Hands a fatal error's text to the hook, else prints it as UTF-8.
 */
#include "base/runtime_error.h"

#include <cstdio>
#include <string>

#include "base/utf8.h"

void (*RuntimeErrorHook)(const wchar_t* text) = nullptr;

void ReportRuntimeError(const wchar_t* text) {
  if (RuntimeErrorHook) {
    RuntimeErrorHook(text);
    return;
  }
  // Null text becomes an empty message, since WideToUtf8 dereferences its argument.
  const std::string line = "Process Runtime Error: " + WideToUtf8(text ? text : L"") + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}
