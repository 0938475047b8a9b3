// The entry point: start-up, the command line's run modes, the window and the message loop.
#include <windows.h>
// After windows.h, which they build on.
#include <shellapi.h>
#include <shlwapi.h>
#include <mmsystem.h>

#include <cstdlib>
#include <cwchar>

#include "host/close_request.h"
#include "host/frame_buffer.h"
#include "host/host.h"
#include "host/process.h"
#include "base/runtime_error.h"
#include "host/timers.h"
#include "host/sprite_pictures.h"
#include "host/window.h"
#include "input/input.h"
#include "render/misuse.h"
#include "render/viewport.h"

AppDescriptorRecord AppDescriptor = {
    L"Vexolde",
    NoRedrawBox,
    1,
    L"\nExit - key Esc\n\nOther controls look at the left-down corner after Run.\n\n\n"
    L"Выход - клавиша Esc\n\nПрочие управления смотрите в левом-нижнем углу   \n"
    L"после Запуска.\n ",
    L"    Brisovanta",
    L"B r i s o v a n t a",
    ConfigIdle,
};

int32_t ConfigWidth = 240, ConfigHeight = 240;
DWORD WindowStyle = WS_POPUP;
void (*PreviewPainter)() = PaintPreview;
int32_t CursorVisible = 1;
int32_t CursorHideDelay = 2000;
int32_t ThreadPriority = 0;
int32_t ClipboardViewer = 0;
int32_t UseExeNameAsTitle = 0;
int32_t FramePeriod = 1000;
int32_t WindowScale = 1;
int32_t ScreensaverDefaults = 0;
bool (*ScreensaverInputEnds)(UINT message) = EndOnAnyInput;
int32_t PreviewRunsProgram = 0;

int32_t PreviewMode = 0, ScreensaverMode = 0, ConfigMode = 0;
HWND PreviewParent = nullptr;
RECT ParentRect = {0, 0, 0, 0};
wchar_t ExeName[ExeNameSize];
// Null until WinMain takes it after the first UpdateWindow, a state the WM_PAINT handler tests
// for. In preview mode it is borrowed from BeginPaint for each paint.
HDC WindowDC = nullptr;
HWND MainWindow = nullptr;
std::atomic<int32_t> ProgramExitCode{0};

namespace {
void QueryDesktopSize(int32_t* width, int32_t* height) {
  *width = GetSystemMetrics(SM_CXSCREEN);
  *height = GetSystemMetrics(SM_CYSCREEN);
}

// Runs before every ordinary static initialiser, so the application's configuration (an
// ordinary one) always finds the framework started.
struct FrameworkStart {
  FrameworkStart() { StartFramework(); }
};
// Lower priorities run first and objects without one run last. The globals StartFramework sets
// need constant initial values, or their own later initialisers would overwrite what it stored.
__attribute__((init_priority(200))) FrameworkStart frameworkStart;
}  // namespace

void StartFramework() {
  static bool started = false;
  if (started) return;
  started = true;
  FrameTimerSlot = ReserveTimerSlot();
  IdleTimerSlot = ReserveTimerSlot();
  InitialiseInput();
  CursorTimerSlot = ReserveTimerSlot();
  timeBeginPeriod(1);
  DesktopSizeQuery = QueryDesktopSize;
  FrameBufferRebuild = RebuildFrameBuffer;
  RuntimeErrorHook = ShowRuntimeErrorBox;
  PictureSource = ImagePictureSource;
  // The debug builds' drawing check: the window's thread runs the hooks, which must not draw.
  DrawingOnWindowThread = CallerIsWindowThread;
}

// ExeName gets the file name without its folder, cut at the first dot: C:\Tools\my.app.exe gives
// my. It stays empty if the command line cannot be split, and a long name is cut to ExeNameSize -
// 1 characters.
void ReadExeName() {
  ExeName[0] = 0;
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments) return;
  if (count > 0) {
    const wchar_t* path = arguments[0];
    const wchar_t* name = std::wcsrchr(path, L'\\');
    name = name ? name + 1 : path;
    int i = 0;
    while (i < ExeNameSize - 1 && name[i] && name[i] != L'.') {
      ExeName[i] = name[i];
      ++i;
    }
    ExeName[i] = 0;
  }
  LocalFree(arguments);
}

// Returns 1 when WinMain should end at once, 0 to go on in the mode the flags give. Upper and
// lower case match alike, and a failed split counts as an ordinary run. A first argument that is
// neither /s nor a complete /p selects Config mode, or the help box if there is no ConfigPainter.
int32_t ParseCommandLine() {
  PreviewMode = 0;
  ScreensaverMode = 0;
  ConfigMode = 0;
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments) return 0;
  int32_t result = 0;
  if (count <= 1) {
    result = 0;
  } else if (StrCmpIW(arguments[1], L"/s") == 0) {
    ScreensaverMode = 1;
  } else if (count >= 3 && StrCmpIW(arguments[1], L"/p") == 0) {
    // The handle comes as a decimal number; a window handle's value fits 32 bits.
    PreviewParent = reinterpret_cast<HWND>(static_cast<intptr_t>(StrToIntW(arguments[2])));
    // StrToIntW yields 0 for text that is not a number, so /p abc ends the program just as /p 0
    // does, while /p 67890 gives the handle 0x10932.
    if (PreviewParent == nullptr)
      result = 1;
    else
      PreviewMode = 1;
  } else if (EventHooks.ConfigPainter) {
    ConfigMode = 1;
  } else {
    MessageBoxW(nullptr, AppDescriptor.HelpText, AppDescriptor.HelpCaption, MB_OK);
    result = 1;
  }
  LocalFree(arguments);
  return result;
}

void PaintPreview() {
  FillRect(WindowDC, &ParentRect, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)));
  // FillRect leaves out the right and bottom edges, so this covers 142 by 102 pixels; the text
  // below is centred on x = 76, midway between 5 and 147.
  const RECT inner = {5, 5, 147, 107};
  FillRect(WindowDC, &inner, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  SetBkColor(WindowDC, 0x7F7F7F);
  SetTextColor(WindowDC, 0xFFFFFF);
  SetTextAlign(WindowDC, TA_CENTER | TA_TOP);
  const wchar_t* text = AppDescriptor.PreviewText ? AppDescriptor.PreviewText : L"";
  TextOutW(WindowDC, 76, 47, text, int(std::wcslen(text)));
}

bool EndOnAnyInput(UINT message) {
  if (message != WM_MOUSEMOVE) return true;
  static int32_t firstX = 0, firstY = 0;  // the window's thread only, as the rule's calls
  static bool seen = false;
  const int32_t x = InputState.MouseState.MouseX.load(), y = InputState.MouseState.MouseY.load();
  if (!seen) {
    seen = true;
    firstX = x;
    firstY = y;
    return false;
  }
  return std::abs(int64_t(x) - firstX) + std::abs(int64_t(y) - firstY) > 8;
}

void ConfigIdle() {
  for (;;) ProcessSleep(INFINITE);
}

void NoRedrawBox() {
  MessageBoxW(MainWindow, L"no Redraw function defined", L"Process running", MB_ICONERROR);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  ReadExeName();
  if (UseExeNameAsTitle) AppDescriptor.Title = ExeName;
  if (AppDescriptor.UseCommandLine && ParseCommandLine() == 1) return 0;
  if (ScreensaverDefaults && ScreensaverMode) {
    // The whole desktop, no cursor, not even for a while after a move; BeforeCreateWindow,
    // next, may change any of them.
    SetScreenSize(FullScreenWidth, 0);
    CursorVisible = 0;
    CursorHideDelay = 0;
  }

  if (PreviewMode) {
    // A handle that is not a window ends the program quietly, like a zero handle.
    if (!GetClientRect(PreviewParent, &ParentRect)) return 0;
    // The program's own frames, in a frame buffer of the host's client size; a host too
    // small or too large for one ends it as quietly.
    PreviewRunsProgram = ScreensaverDefaults && PreviewPainter == PaintPreview;
    if (PreviewRunsProgram &&
        !SetScreenSize(ParentRect.right - ParentRect.left, ParentRect.bottom - ParentRect.top))
      return 0;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    // A painted preview draws with the host's DC; the program's own frames with a DC of
    // its window's, clipped to it.
    wc.style = PreviewRunsProgram ? 0 : CS_PARENTDC;
    wc.lpfnWndProc = WindowProcedure;
    wc.hInstance = instance;
    wc.lpszClassName = AppDescriptor.Title;
    if (!RegisterClassExW(&wc)) return 0;
    MainWindow = CreateWindowExW(
        0, AppDescriptor.Title, AppDescriptor.Title, WS_CHILD | WS_VISIBLE | WS_DISABLED, 0, 0,
        ParentRect.right - ParentRect.left, ParentRect.bottom - ParentRect.top, PreviewParent,
        nullptr, instance, nullptr);
    if (!MainWindow) return 0;
    if (PreviewRunsProgram) {
      WindowDC = GetDC(MainWindow);
      StartProcessThread();
    }
  } else {
    if (ConfigMode) {
      ScreenWidth = ConfigWidth;
      ScreenHeight = ConfigHeight;
      WindowStyle = WS_CAPTION | WS_SYSMENU;
      ProcessFunction = AppDescriptor.ConfigProcess;
    }
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WindowProcedure;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), L"ICON_MAIN");
    if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = AppDescriptor.Title;
    if (!RegisterClassW(&wc)) return 0;
    if (EventHooks.BeforeCreateWindow) EventHooks.BeforeCreateWindow();
    // Normal mode scales the window to what the work area holds; a screensaver's window
    // is centred on the whole screen, over any task bar.
    const WindowPlacement place =
        ScreensaverMode ? PlaceWindowIn(ScreenWidth, ScreenHeight, false, WholeScreen())
                        : PlaceWindowIn(ScreenWidth, ScreenHeight, !ConfigMode, ScreenWorkArea());
    AppliedWindowScale = place.scale;
    // The placement is the client area's, which shows the frame buffer whole; the window's
    // frame and caption (Config mode's) lie round it.
    const RECT outer = WindowRectFor(place);
    MainWindow = CreateWindowExW(0, AppDescriptor.Title, AppDescriptor.Title, WindowStyle,
                                 outer.left, outer.top, outer.right - outer.left,
                                 outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
    if (!MainWindow) {
      // Nothing can run without the window: say so and end.
      MessageBoxW(nullptr, L"The program's window could not be created.", RuntimeErrorCaption,
                  MB_ICONERROR);
      return 1;
    }
    ShowWindow(MainWindow, showCommand);
    UpdateWindow(MainWindow);
    WindowDC = GetDC(MainWindow);
    StartProcessThread();
    if (!ConfigMode) ShowCursor(CursorVisible);
  }
  if (EventHooks.BeforeMessageLoop) EventHooks.BeforeMessageLoop();
  EndAfterStop = 1;

  MSG msg = {};
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // After a close stopped the work, the C runtime's exit would run destructors that may
  // wait for what the application's threads hold (a killed one, or workers still busy):
  // the program ends here.
  if (ProcessThreadStopped.load()) EndProcessNow(int32_t(msg.wParam));
  return int(msg.wParam);
}
