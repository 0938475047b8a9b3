// The host shell: the application's static description, the host settings, the run mode
// and the start-up state. The application overrides settings from its own static
// initialiser, which runs after the framework's (see startup.cpp), before WinMain.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

struct AppDescriptorRecord {
  const wchar_t* Title;        // class name, window title, caption of the display-change box
  void (*Redraw)();            // called by the redraw timer
  int32_t UseCommandLine;      // 1: the command line decides the run mode; 0: always Normal
  const wchar_t* HelpText;     // text of the help box
  const wchar_t* HelpCaption;  // caption of the help box
  const wchar_t* PreviewText;  // text drawn in the preview window
  void (*ConfigProcess)();     // replaces ProcessFunction in Config mode
};
extern AppDescriptorRecord AppDescriptor;

// Host settings.
// Config mode: the size of the window's client area, which shows the frame buffer whole;
// the window's frame and caption lie around it.
extern int32_t ConfigWidth, ConfigHeight;
extern DWORD WindowStyle;          // style of the main window
extern void (*PreviewPainter)();   // paints the preview window
extern int32_t CursorVisible;      // 0: hide the cursor once the window is shown
extern int32_t CursorHideDelay;    // cursor auto-hide delay, milliseconds
extern int32_t ThreadPriority;     // 1 highest, 2 time-critical, else normal
extern int32_t ClipboardViewer;    // 1: join the clipboard-viewer chain
extern int32_t UseExeNameAsTitle;  // 1: Title becomes ExeName at start-up
extern int32_t FramePeriod;        // frame timer period, milliseconds
// Normal mode: the window shows each frame buffer pixel as WindowScale x WindowScale window
// pixels (nearest neighbour) and reports the mouse in frame buffer pixels. A whole number,
// 1 by default; values below 1 count as 1, and a scale that would make the window larger
// than the screen limits (render/viewport.h) or than the screen's work area is lowered
// until it fits (down to 1, host/frame_buffer.h). Read when the window is made and
// whenever SetScreenSize resizes it; Config, Screensaver and Preview mode show the frame
// buffer as it is.
extern int32_t WindowScale;

// The screensaver defaults: 1 turns them on, 0 (the default) leaves every run mode as it
// is. plenwick_add_program(... SCREENSAVER) sets 1 before the program's configuration runs;
// a program may set it itself either way. With them on:
//   - "/s": before BeforeCreateWindow, the screen size becomes the whole desktop's,
//     CursorVisible and CursorHideDelay 0 (hidden, even after a move); then every key,
//     button and mouse move is put to ScreensaverInputEnds, and when it says so the window
//     is asked to close, as a close button would (the process thread ends at its next stop
//     point; exit code 0).
//   - "/p <window>": while PreviewPainter is the default PaintPreview, the program itself
//     runs inside the host's window: the screen size becomes that window's client size,
//     the process thread runs ProcessFunction and its frames show there. The program ends
//     when the host's window goes (its child, ours, goes with it), with exit code 0. A
//     PreviewPainter of the program's own keeps the painted preview instead.
//   - Normal and "/c" are as without them.
// To change a default, set it again: sizes and the cursor in BeforeCreateWindow (which runs
// after the defaults), the end rule through ScreensaverInputEnds, the preview through
// PreviewPainter.
extern int32_t ScreensaverDefaults;
// "/s" with the defaults on: called on the window's thread after the hooks of every
// WM_KEYDOWN, WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN and WM_MOUSEMOVE (the input
// state already holds it); true ends the screensaver. EndOnAnyInput by default; null never
// ends it on input (the program closes itself, e.g. PostMessageW(MainWindow, WM_CLOSE)).
extern bool (*ScreensaverInputEnds)(UINT message);
// Any key or button, or a pointer more than 8 pixels (across plus down) from where the
// first move found it: the first move only tells where the pointer is, since the system
// sends one when the window appears under it.
bool EndOnAnyInput(UINT message);
// Preview mode runs the program (the defaults with the default PreviewPainter): decided by
// WinMain before the window is made, never changed afterwards.
extern int32_t PreviewRunsProgram;

// What the program returns when its window is gone (WinMain's result). 0 unless the
// application or a fatal error says otherwise; the application may set it from either
// thread, the main thread reads it when the window is destroyed.
extern std::atomic<int32_t> ProgramExitCode;

// The run mode: all three 0 is Normal; at most one is set. Decided once by WinMain before
// the process thread starts, never changed afterwards.
extern int32_t PreviewMode, ScreensaverMode, ConfigMode;

inline constexpr int32_t ExeNameSize = 256;
extern HWND PreviewParent;  // host window of the preview ("/p <handle>")
extern RECT ParentRect;     // client rectangle of PreviewParent
extern wchar_t ExeName[ExeNameSize];
extern HWND MainWindow;  // the program's one window
// Its device context for the window's life: WinMain gets it once the window is shown, and
// the window's destroy handling releases it, while the window still exists. In Preview
// mode, each paint's own context, which that paint ends.
extern HDC WindowDC;

void ReadExeName();
int32_t ParseCommandLine();  // 0: go on, 1: stop the program
void PaintPreview();         // default PreviewPainter
void ConfigIdle();           // default ConfigProcess; never returns
void NoRedrawBox();          // default Redraw
// The runtime-error report StartFramework installs: a box captioned RuntimeErrorCaption
// owned by the window, exit code 1, then the window is asked to close.
inline constexpr wchar_t RuntimeErrorCaption[] = L"Process Runtime Error";
void ShowRuntimeErrorBox(const wchar_t* text);

// The framework's static start-up steps (timer slots, input, timer resolution, the desktop
// size query, the frame buffer's rebuild, the runtime-error box, the sprites' picture
// source). Runs once, before the application's own configuration; later calls do nothing.
void StartFramework();
