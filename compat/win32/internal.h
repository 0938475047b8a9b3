// What the files of the stand-in platform's window system share above the threads
// (threads.h): windows, what each file offers the others (named by file), the display
// backend's entry points and the pixels of a DC. The rules for threads and the lock are in
// threads.h.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

#include "windows.h"
#include "compat/win32/text.h"
#include "compat/win32/threads.h"

namespace compat {

// Appends one argument to a command line, quoted so CommandLineToArgvW gives it back
// unchanged (command_line.cpp).
void AppendQuoted(std::wstring& out, const std::wstring& argument);

// Wakes a thread that waits for messages (call with the lock held).
void WakeThread(ThreadRecord* thread);

struct Window {
  HWND handle = nullptr;
  ThreadRecord* owner = nullptr;
  WNDPROC procedure = nullptr;
  std::wstring className;
  std::wstring title;
  DWORD style = 0;
  UINT classStyle = 0;
  int x = 0, y = 0, width = 0, height = 0;
  HWND parent = nullptr;
  bool visible = false;
  bool invalid = false;
  bool destroyed = false;
  bool foreignParent = false;  // child of a window of another program
  unsigned long foreignParentId = 0;
  unsigned long foreignChild = 0;  // our X11 window inside it
  uint32_t background = 0;         // class brush as B, G, R, X
  std::vector<uint32_t> pixels;    // client area, B, G, R, X, top row first
  int dirtyLeft = 0, dirtyTop = 0, dirtyRight = 0, dirtyBottom = 0;  // right/bottom exclusive
  bool dirty = false;
  void* backend = nullptr;  // the display backend's window
  HICON icon = nullptr;
};

// Windows and their state (window_class.cpp). Lock held for all of these.
Window* FindWindowRecord(HWND handle);
void MarkDirty(Window* window, int left, int top, int right, int bottom);
std::vector<Window*> WindowsOf(ThreadRecord* thread);
Window* ActiveTopLevelWindow();
// The thread that runs the display backend (the one that made the first window); null
// while undecided or without a display.
ThreadRecord* DisplayThread();

// The message queues (messages.cpp). PostToThread and AnswerSentMessages with the lock
// held; FetchMessage, which message boxes wait in too, takes it itself.
bool PostToThread(ThreadRecord* thread, const MSG& msg);
void AnswerSentMessages(Window* window);  // the window goes: what waits for it gets 0
bool FetchMessage(MSG* out, bool wait, bool remove, const std::atomic<int32_t>* stop);

// Timers (timers.cpp). Lock held.
Timer* NextDueTimer(ThreadRecord* thread, Clock::time_point now, Clock::time_point* earliest);
void KillWindowTimers(Window* window);

// The desktop (desktop.cpp). ApplyCursor on the display thread without the lock;
// ForgetClipboardViewer with it held.
void ApplyCursor();
void ForgetClipboardViewer(HWND window);

// Desktop events as the display reports them: WM_DISPLAYCHANGE to every top-level window
// (posted), WM_DRAWCLIPBOARD to the first clipboard viewer (sent). No lock held.
void BroadcastDisplayChange(int width, int height);
void NotifyClipboardChange();
// Posts WM_CLOSE to every top-level window, as a user closing them would; the number of
// windows asked. No lock held.
int CloseTopLevelWindows();

// Icons (icon.cpp): an icon made from the bytes of an .ico file (the largest 32-bit
// picture in it), and the pixels of an icon handle (0xAARRGGBB, top row first).
HICON IconFromIcoData(const uint8_t* data, size_t size);
bool IconPixels(HICON icon, int* width, int* height, const uint32_t** pixels);

// Colour of a GDI brush handle (stock or solid) as B, G, R, X; false for a null brush.
bool BrushColour(HBRUSH brush, uint32_t* colour);

// The display backend (SDL). All of these run on the thread that pumps display events;
// none of them is called with the lock held unless noted.
bool DisplayAvailable();                            // a display may be opened (environment)
bool DisplayStart();                                // starts the backend on the calling thread
bool DisplayIsVirtual();                            // a driver nobody can see or type into
bool DisplayCreateWindow(Window* window);           // lock held
void DisplayShowWindow(Window* window, bool show);  // lock held
void DisplayDestroyWindow(Window* window);          // lock held
void DisplayMoveWindow(Window* window);             // lock held; position and size changed
void DisplayPump();                                 // translates pending events into messages
void DisplayPresentDirty();                         // shows what BitBlt put into the windows
void DisplayWait(int milliseconds);                 // -1: until an event arrives
void DisplayWake();                                 // from any thread, lock held
void DisplayApplyCursor(int counter);
bool DisplayDesktopSize(int* width, int* height);
// The pointer on the desktop: asked of the display on its own thread, elsewhere where the
// last move event put it; false without a display or before any pointer is known. Any
// thread, no lock held.
bool DisplayCursorPosition(int* x, int* y);
int DisplayMessageBox(const wchar_t* text, const wchar_t* caption, UINT type);  // any thread

// Xlib of our own (x11_preview.cpp): children inside another program's window for the
// display backend (display thread, lock held; PreviewCreateChild gives 0 when it fails),
// a foreign window's size (any thread, lock held) and the desktop's size (no lock).
unsigned long PreviewCreateChild(unsigned long parent, int width, int height);
void PreviewDestroyChild(unsigned long child);
bool PreviewParentGone(unsigned long parent);
bool PreviewChildrenExist();
bool DisplayForeignWindowRect(unsigned long id, RECT* rect);
bool X11DesktopSize(int* width, int* height);

// The headless keyboard (standard input); started when a window is shown without display.
void StartTerminalKeyboard();
void RestoreTerminal();

}  // namespace compat

namespace compat {
// Device contexts (gdi.cpp). Lock held.
HDC NewWindowDC(HWND window);
bool FreeWindowDC(HDC dc);

// The pixels a DC draws into: a window's client pixels (top row first) or a selected DIB.
struct DcPixels {
  uint32_t* pixels = nullptr;
  int width = 0, height = 0;
  bool bottomUp = false;
  Window* window = nullptr;
  uint32_t* Row(int y) const {
    return pixels + size_t(bottomUp ? height - 1 - y : y) * size_t(width);
  }
};
struct DcTextSettings {
  COLORREF textColour;
  COLORREF backgroundColour;
  UINT textAlign;
};
// A DC's pixels and text settings, for the text drawing (text_draw.cpp); false for an
// unknown DC or one without pixels. Lock held.
bool TextTargetOf(HDC dc, DcPixels* pixels, DcTextSettings* text);
// A COLORREF (R, G, B) as a pixel (B, G, R, X in memory).
uint32_t FromColorRef(COLORREF colour);
}  // namespace compat
