// Fatal errors of the framework: every part reports them here. The report itself is a
// hook, so the code that finds an error knows nothing of how it is shown: by default the
// text goes to standard error; the host installs its window box ("Process Runtime Error",
// then the window is asked to close) at start-up.
#pragma once

void ReportRuntimeError(const wchar_t* text);

// The report of a block the heap could not supply, wherever it is made.
inline constexpr wchar_t OutOfMemoryText[] = L"Out of memory";

// When set, ReportRuntimeError calls this and does nothing else; null: the text is
// written to standard error. Set by start-up code (the host) and by tests, never while
// another thread may report.
extern void (*RuntimeErrorHook)(const wchar_t* text);
