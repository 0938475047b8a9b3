// Extensions of the Win32 subset that exist only outside Windows: what tests and headless
// runs need to watch and steer the stand-in platform. Nothing in the framework itself
// includes this header.
#pragma once
#include <cstdint>

#include "windows.h"

// Message boxes. When set, every MessageBoxW calls this instead of showing a box (on a
// helper thread, while the calling thread keeps dispatching its own messages, exactly as
// around a real box) and returns its result.
extern int (*CompatMessageBoxHook)(HWND owner, const wchar_t* text, const wchar_t* caption,
                                   UINT type);

// Replaces what GetCommandLineW returns from now on (argument 0 included); GetModuleFileNameW
// then gives argument 0 as the program's path.
void CompatSetCommandLine(const wchar_t* commandLine);

// The program's own arguments (argv without argument 0), which GetCommandLineW joins to
// the executable's path; the entry point passes them on.
void CompatSetProgramArguments(int argc, char** argv);

// True when windows live in memory only (no display, or SDL could not open one).
bool CompatHeadless();

// The executable's full path as argument 0 gives it (folders separated by backslashes).
const wchar_t* CompatExecutablePath();

// The desktop size GetSystemMetrics reports; 0 x 0 goes back to the real one.
void CompatSetDesktopSize(int32_t width, int32_t height);

// A copy of a window's client pixels (B, G, R, X in memory, top row first) as the window
// currently shows them; false for an unknown window or a short buffer.
bool CompatReadWindowPixels(HWND window, uint32_t* pixels, int32_t width, int32_t height);

// The headless keyboard: 1 (default) reads the terminal (standard input) as the keyboard
// once a window is shown without a display; 0 leaves standard input alone.
void CompatUseTerminalKeyboard(int32_t on);

// Simulated desktop events, as the display backend reports them: a change of the
// desktop's size or rotation (WM_DISPLAYCHANGE to every top-level window) and a change of
// the clipboard by another program (WM_DRAWCLIPBOARD to the first viewer).
void CompatDesktopChanged(int32_t width, int32_t height);
void CompatClipboardChanged();

// While on, CreateThread fails (returns null), as it does when the system has no room for
// another thread: lets tests take the path a failed start takes.
void CompatFailThreadCreation(int32_t on);

// The folder /proc and /sys are read from for the process's limits (GlobalMemoryStatusEx's
// cgroup and process sizes): a test's folder laid out like them, or null for the system's.
void CompatSetSystemRoot(const char* root);

// While on, CreateDIBSection fails (returns null), as it does when the system has no room
// for the pixels: lets tests take the path of a picture or frame buffer that cannot be had.
void CompatFailBitmapCreation(int32_t on);

// Number of ShowCursor(TRUE) minus ShowCursor(FALSE) calls; the cursor shows at 0 or more.
int32_t CompatCursorCounter();

// Termination signals as the desktop's close: from now on SIGTERM, SIGINT and SIGHUP post
// WM_CLOSE to every top-level window (the program then ends by its own close protocol,
// removing what it must); a second one, or one before any window exists, ends the program
// at once with 128 + the signal's number. SIGPIPE and SIGXFSZ are ignored: a closed
// standard output fails the writes to it, and a write past the file-size limit fails
// (ERROR_FILE_TOO_LARGE), instead of killing the program. Call before any thread starts;
// the program's entry point does.
void CompatHandleTerminationSignals();

// The program's end after WinMain: restores the terminal and flushes what can be flushed;
// when a created thread is still alive or was terminated, ends at once without running
// static destructors (such a thread may hold anything).
[[noreturn]] void CompatExit(int code);
