// A program on the framework whose configuration comes from the environment, so tests can
// run the whole host (main, WinMain, the message loop, the process thread) in a process
// of its own. PLENWICK_SCENARIO names the scenario; lines on standard output tell what
// happened.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/close_request.h"
#include "host/frame_buffer.h"
#include "host/host.h"
#include "host/process.h"
#include "base/runtime_error.h"
#include "host/timers.h"
#include "host/window.h"
#include "input/input.h"
#include "input/input_lock.h"
#include "input/text_entry.h"
#include "render/viewport.h"
#include "win32/compat.h"

namespace {

// Defined ahead of the configuration object at the end of the namespace: objects in one source
// file are constructed in order of definition, and that constructor assigns to this string.
std::string scenario;

// The attribute lets the compiler check the arguments against the format; it stands on a separate
// declaration because GCC does not accept it on a definition.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
  // Standard output is a pipe in the tests and would be fully buffered. Flushing each line lets a
  // test wait for it, and keeps it when the process is killed later.
  std::fflush(stdout);
}

std::string Narrow(const wchar_t* text) {
  std::string out;
  // A null pointer gives an empty string; a character outside ASCII becomes a question mark.
  for (; text && *text; ++text) out += *text < 128 ? char(*text) : '?';
  return out;
}

// Answers at once, so a box never holds up an unattended run. The caption is printed before the
// text, the order the tests look for.
int Box(HWND, const wchar_t* text, const wchar_t* caption, UINT) {
  Say("box [%s] [%s]", Narrow(caption).c_str(), Narrow(text).c_str());
  return IDOK;
}

// Posts instead of sending, so the close is handled by a later turn of the message loop and not
// inside the timer callback.
void CloseSoon() { PostMessageW(MainWindow, WM_CLOSE, 0, 0); }

void ReportMode() {
  Say("mode normal=%d screensaver=%d preview=%d config=%d",
      !PreviewMode && !ScreensaverMode && !ConfigMode, ScreensaverMode, PreviewMode, ConfigMode);
  RECT r;
  GetWindowRect(MainWindow, &r);
  Say("window %ld %ld %ld %ld style=%08lx", long(r.left), long(r.top), long(r.right - r.left),
      long(r.bottom - r.top), static_cast<unsigned long>(WindowStyle));
  GetClientRect(MainWindow, &r);
  Say("client %ld %ld", long(r.right), long(r.bottom));
}

// Never calls the framework, so it offers no point at which to stop and only a kill ends it. The
// volatile counter keeps the compiler from dropping the endless loop.
void Spin() {
  volatile uint64_t n = 0;
  for (;;) n = n + 1;
}

// Spends nearly all its time in the C library, so a kill most likely lands there. Sizes run from
// 1000 to 5999 bytes, so the 1000 given to snprintf always fits.
void InsideTheLibrary() {
  for (uint64_t n = 0;; ++n) {
    char* block = static_cast<char*>(std::malloc(1000 + n % 5000));
    std::snprintf(block, 1000, "%llu", static_cast<unsigned long long>(n));
    std::free(block);
  }
}

// Said when the process thread's work is left by unwinding (a stop point), never by a kill.
struct SayWhenUnwound {
  ~SayWhenUnwound() { Say("unwound"); }
};

// Each send from the process thread needs the main thread to handle it, so the close arrives while
// messages are still passing between the two.
void SendForever() {
  for (;;) SendMessageW(MainWindow, WM_USER, 0, 0);
}

void WaitForKey() {
  while (!WindowCreated) Sleep(50);
  if (std::getenv("PLENWICK_LATE")) Sleep(600);  // the input has ended by now
  // Clears earlier keys before the wait. An end of input that came before this call must still
  // release a key, or the late run would wait forever.
  ResetInput();
  Say("waiting");
  while (!InputState.KeyboardState.AnyKeyUp) Sleep(250);
  Say("key %d", InputState.KeyboardState.LastKey.load());
}

// Fills the frame buffer with a pattern the test can recognise on the real screen.
void ShowPatternUntilEscape() {
  while (!WindowCreated) Sleep(50);
  SetUpFrameBuffer();
  // Both bounds are inclusive. Pixel (300, 170) has red 300 & 0xFF = 0x2C and green 0xAA, so it
  // holds 0xFF2CAA40.
  for (int32_t y = 0; y <= Viewport.MaxY; ++y)
    for (int32_t x = 0; x <= Viewport.MaxX; ++x)
      RowTable[y][x] = 0xFF000040u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8;
  Present();
  // Said only after Present, because the tests start examining the window when they read this
  // line.
  Say("shown");
  while (!InputState.KeyboardState.KeyReleased[0x1B]) Sleep(20);
}

// The static object below runs this constructor before main, so the settings and hooks are in
// place when the host starts.
struct Configuration {
  Configuration() {
    const char* name = std::getenv("PLENWICK_SCENARIO");
    scenario = name ? name : "";
    CompatMessageBoxHook = Box;
    AppDescriptor.Title = L"Scenario";
    SetScreenSize(320, 174);
    if (const char* desktop = std::getenv("PLENWICK_DESKTOP")) {
      int w = 0, h = 0;
      std::sscanf(desktop, "%dx%d", &w, &h);
      CompatSetDesktopSize(w, h);
      // With a 1366x768 desktop the window's corner comes to (1366 - 240) / 2 = 563 and (768 -
      // 180) / 2 = 294.
      SetScreenSize(240, 180);
    }
    // Read after the desktop size so that it overrides the 240 x 180 set there.
    if (const char* size = std::getenv("PLENWICK_SCREEN")) {
      int w = 0, h = 0;
      std::sscanf(size, "%dx%d", &w, &h);
      SetScreenSize(w, h);
    }
    if (const char* scale = std::getenv("PLENWICK_WINDOW_SCALE")) WindowScale = std::atoi(scale);
    // The painter draws nothing; having one is enough for "/c" to open the configuration window
    // instead of the help box.
    if (std::getenv("PLENWICK_PAINTER")) EventHooks.ConfigPainter = [] {};
    if (std::getenv("PLENWICK_NO_COMMAND_LINE")) AppDescriptor.UseCommandLine = 0;
    EventHooks.OnDestroy = [] { Say("destroy"); };

    if (scenario == "modes") {
      ProcessFunction = [] {};
      EventHooks.BeforeMessageLoop = [] {
        ReportMode();
        if (PreviewMode) {
          // Paints now, since the message loop has not started and the pixels are read straight
          // afterwards.
          UpdateWindow(MainWindow);
          uint32_t pixels[152 * 112];
          const bool read = CompatReadWindowPixels(MainWindow, pixels, 152, 112);
          // Rows are 152 pixels wide, so the second index is pixel (10, 10), inside the inner
          // rectangle; pixel 0 lies in the border.
          Say("preview read=%d corner=%06x inner=%06x", read, pixels[0], pixels[10 * 152 + 10]);
          PostMessageW(MainWindow, WM_CLOSE, 0, 0);
        }
        if (ConfigMode) SetSlotTimer(0, 50, 1, CloseSoon);
      };
      if (std::getenv("PLENWICK_PREVIEW_HOST")) {
        // A window of our own stands in for the screensaver host's.
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"PreviewHost";
        RegisterClassW(&wc);
        // Created before main, so the window already exists when the "/p" argument is examined,
        // and it is the first of the run, which makes its handle predictable.
        HWND host = CreateWindowExW(0, L"PreviewHost", L"", WS_POPUP, 0, 0, 152, 112, nullptr,
                                    nullptr, nullptr, nullptr);
        Say("host %ld", static_cast<long>(reinterpret_cast<intptr_t>(host)));
      }
    } else if (scenario == "kill") {
      ProcessFunction = Spin;
      EventHooks.BeforeMessageLoop = [] { SetSlotTimer(0, 50, 1, CloseSoon); };
    } else if (scenario == "spin-with-code") {
      // A code other than 0 or 1 shows that the application's own value survives the close.
      ProgramExitCode = 3;
      ProcessFunction = Spin;
      EventHooks.BeforeMessageLoop = [] { SetSlotTimer(0, 50, 1, CloseSoon); };
    } else if (scenario == "stop-in-sleep") {
      ProgramExitCode = 3;
      ProcessFunction = [] {
        SayWhenUnwound unwinds;
        Say("sleeping");
        // Has no timeout, so only the close can end it and the line after it must never appear.
        ProcessSleep(INFINITE);
        Say("woke");
      };
      EventHooks.BeforeMessageLoop = [] { SetSlotTimer(0, 100, 1, CloseSoon); };
    } else if (scenario == "stop-in-box") {
      ProgramExitCode = 3;
      CompatMessageBoxHook = [](HWND, const wchar_t*, const wchar_t*, UINT) {
        for (;;) Sleep(1000);  // nobody answers: only the close ends the box
        // Never reached; it gives the lambda the int result the hook needs.
        return IDOK;
      };
      ProcessFunction = [] {
        SayWhenUnwound unwinds;
        ProcessMessageBox(L"Open", L"Box", MB_OK);
        Say("answered");
      };
      EventHooks.BeforeMessageLoop = [] { SetSlotTimer(0, 100, 1, CloseSoon); };
    } else if (scenario == "kill-in-library") {
      ProcessFunction = InsideTheLibrary;
      EventHooks.BeforeMessageLoop = [] { SetSlotTimer(0, 100, 1, CloseSoon); };
    } else if (scenario == "kill-in-send") {
      ProcessFunction = SendForever;
      EventHooks.BeforeMessageLoop = [] { SetSlotTimer(0, 100, 1, CloseSoon); };
    } else if (scenario == "error-process") {
      ProcessFunction = [] {
        // On the process thread this call does not come back; on the main thread, as in the next
        // scenario, it does.
        ReportRuntimeError(L"Sprite missing");
        Say("returned");
      };
    } else if (scenario == "error-main") {
      ProcessFunction = Spin;
      EventHooks.BeforeMessageLoop = [] {
        SetSlotTimer(0, 50, 1, [] {
          ReportRuntimeError(L"Out of memory");
          Say("main returned");
        });
      };
    } else if (scenario == "kill-in-input-lock") {
      // The close stops the process thread while it holds the input lock; the main
      // thread's input calls afterwards, the typed text read in OnDestroy among them,
      // must still go through.
      ProcessFunction = [] {
        // Held until the thread is killed: the loop below never leaves the scope, so the
        // destructor does not release it.
        InputLock lock;
        Say("holding the input lock, waiting");
        for (;;) Sleep(1000);
      };
      EventHooks.BeforeMessageLoop = [] { SetSlotTimer(0, 200, 1, CloseSoon); };
      // Replaces the common OnDestroy hook, so it has to say "destroy" itself.
      EventHooks.OnDestroy = [] {
        TextEntry.TextEnabled = 1;
        TextEntry.RecordKeyDown[0x41] = 1;
        KeyDown(0x41, 0);
        MouseMoved(3, 4);
        ResetInput();
        // The typed text outlasts ResetInput, so the A key pressed above still reads back as "a".
        Say("input after the kill: text [%s]", CopyText().c_str());
        Say("destroy");
      };
    } else if (scenario == "request-close") {
      ProcessFunction = [] {
        Say("working");
        // No timer is set here; this request is the only close.
        RequestClose();
      };
    } else if (scenario == "no-process") {
      EventHooks.BeforeMessageLoop = [] { SetSlotTimer(0, 50, 1, CloseSoon); };
    } else if (scenario == "no-window") {
      ProcessFunction = [] {};
      // The class is registered under the title, so removing it just before creation makes the
      // window fail.
      EventHooks.BeforeCreateWindow = [] { UnregisterClassW(AppDescriptor.Title, nullptr); };
    } else if (scenario == "no-thread") {
      ProcessFunction = [] { Say("ran"); };
      CompatFailThreadCreation(1);
    } else if (scenario == "real-window") {
      ProcessFunction = ShowPatternUntilEscape;
      EventHooks.OnKeyDown = [] { Say("keydown %d", int(LastWParam.load())); };
      EventHooks.OnLeftButtonDown = [] { Say("ldown"); };
      EventHooks.OnLeftButtonUp = [] { Say("lup"); };
      EventHooks.OnRightButtonDown = [] { Say("rdown"); };
      EventHooks.OnMouseWheel = [] {
        // The wheel delta is the signed high word: 0xFF88 becomes -120 through short, where
        // without it 65416 would be printed.
        Say("wheel %d", int(short(HIWORD(uint32_t(InputState.MouseState.Wheel.load())))));
      };
      EventHooks.OnMouseMove = [] {
        Say("move %d %d", InputState.MouseState.MouseX.load(), InputState.MouseState.MouseY.load());
      };
    } else if (scenario == "real-box") {
      // The display's own box, not the recording hook, open until the program is ended.
      CompatMessageBoxHook = nullptr;
      ProcessFunction = [] {
        // Said first because the next call blocks; the test then looks for the box's process.
        Say("box");
        MessageBoxW(MainWindow, L"Open", L"Box", MB_OK);
        Say("answered");
      };
    } else if (scenario == "clipboard") {
      ClipboardViewer = 1;
      ProcessFunction = ShowPatternUntilEscape;
      EventHooks.OnClipboardChange = [] { Say("clipboard"); };
    } else if (scenario == "preview") {
      EventHooks.BeforeMessageLoop = [] { Say("preview=%d", PreviewMode); };
    } else if (scenario == "wait-key") {
      ProcessFunction = WaitForKey;
    }
  }
} configuration;

}  // namespace
