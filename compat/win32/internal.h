// What the files of the stand-in platform's window system share, in one place: the one
// lock, thread records with their message queues, windows, what each file offers the
// others (named by file), the display backend's entry points and the pixels of a DC.
//
// Threads and the lock
// --------------------
// Everything below is guarded by one mutex (Guard). Window procedures, hooks and message
// boxes always run with it released. A Guard also blocks the signal that parks a
// terminated thread, so a thread is never stopped while it holds the lock: the park then
// happens the moment the outermost Guard ends. Blocking waits (SendMessageW, GetMessageW,
// MessageBoxW) check the thread's terminate request each time they wake, and
// TerminateThread wakes them, so a thread terminated while it waits parks at once and
// never returns to its caller.
//
// Records of threads and windows are never freed: a terminated thread's stack and the
// records it may still point at stay valid until the process ends.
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

namespace compat {

using Clock = std::chrono::steady_clock;

std::mutex& WindowSystemMutex();

// Appends one argument to a command line, quoted so CommandLineToArgvW gives it back
// unchanged (command_line.cpp).
void AppendQuoted(std::wstring& out, const std::wstring& argument);

// Holds the window system's lock with the park signal blocked; nests on one thread.
class Guard {
 public:
  Guard();
  ~Guard();
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  void Unlock();
  void Lock();
  std::unique_lock<std::mutex>& Lk() { return lock_; }

 private:
  std::unique_lock<std::mutex> lock_;
  bool held_ = false;
};

struct SentMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
  struct ThreadRecord* sender = nullptr;
  SentMessage* next = nullptr;
};

struct Timer {
  HWND window = nullptr;
  UINT_PTR id = 0;
  uint32_t period = 0;
  Clock::time_point due;
  bool active = false;
};

inline constexpr int PostedCapacity = 2048;
inline constexpr int TimerCapacity = 640;

struct ThreadRecord {
  pthread_t thread{};
  DWORD id = 0;
  bool created = false;  // made by CreateThread (not the main thread or a foreign one)
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
  int priority = 0;
  DWORD exitCode = 0;
  std::atomic<int32_t> finished{0};
  std::atomic<int32_t> terminateRequested{0};
  std::atomic<int32_t> parked{0};

  // The message queue, guarded by the window system's lock.
  std::condition_variable wake;
  MSG posted[PostedCapacity];
  int postedHead = 0;
  int postedCount = 0;
  SentMessage* sentFirst = nullptr;
  SentMessage* sentLast = nullptr;
  bool quitPosted = false;
  int quitCode = 0;
  Timer timers[TimerCapacity];
  bool pumpsDisplay = false;            // this thread runs the display backend's events
  std::atomic<int32_t> wakePending{0};  // a wake-up event is already on its way
  ThreadRecord* nextRecord = nullptr;   // every record stays listed (and so in reach)
};

// Gives a sent message its result and wakes its sender (lock held).
void FinishSent(SentMessage* sent, LRESULT result);

// The calling thread's record, made on first use for threads CreateThread did not start.
ThreadRecord* Self();
// The record of the thread with that identifier, or null; any thread, no lock needed.
ThreadRecord* FindThreadRecord(DWORD id);
// Parks the calling thread for good; it holds no lock of ours when it gets here.
[[noreturn]] void ParkSelf();
// Wakes a thread that waits for messages (call with the lock held).
void WakeThread(ThreadRecord* thread);
// True once some thread was terminated.
bool AnyThreadTerminated();
bool AnyCreatedThreadAlive();
// Closes handle when CreateFileW made it (result: CloseHandle's); false for other handles.
bool CloseFileHandle(HANDLE handle, BOOL* result);
// For handles CreateEventW made (sync.cpp): the wait (result: WaitForSingleObject's) and the
// close; false for other handles.
bool WaitForEvent(HANDLE handle, DWORD milliseconds, DWORD* result);
bool CloseEventHandle(HANDLE handle);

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
