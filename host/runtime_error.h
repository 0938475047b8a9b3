// Fatal errors of the framework: one box captioned "Process Runtime Error", then the
// window is asked to close.
#pragma once

void ReportRuntimeError(const wchar_t* text);

// Tests (and headless tools) replace the box: when set, ReportRuntimeError calls this
// instead and does nothing else.
extern void (*RuntimeErrorHook)(const wchar_t* text);
