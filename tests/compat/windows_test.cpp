#include <gtest/gtest.h>

#include <atomic>

#include <string>
#include <thread>
#include <vector>

#include "win32/compat.h"
#include "windows.h"

namespace {

std::vector<UINT> seen;         // messages the test procedure saw, in order
std::vector<DWORD> seenThread;  // the thread each one was handled on
// Makes Recorder answer WM_CLOSE itself, so that DefWindowProcW never sees it and the window
// stays.
bool refuseClose = false;

LRESULT CALLBACK Recorder(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  seen.push_back(message);
  seenThread.push_back(GetCurrentThreadId());
  switch (message) {
    case WM_GETMINMAXINFO:
      // Caps the size of every window made here at 200 by 100; the default 160 by 90 fits within
      // it.
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMaxTrackSize = {200, 100};
      return 0;
    case WM_CLOSE:
      if (refuseClose) return 1;
      break;
    // The 7 comes back as wParam of WM_QUIT, which the close test looks for.
    case WM_DESTROY: PostQuitMessage(7); return 0;
    // Mixes both parameters so that a caller can tell its own answer: 20 and 2 give 42.
    case WM_USER: return LRESULT(wParam * 2 + lParam);
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeWindow(const wchar_t* cls, int width = 160, int height = 90) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = Recorder;
  wc.lpszClassName = cls;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  // The result is ignored: if the class name is already registered, creation below uses the
  // existing class.
  RegisterClassW(&wc);
  return CreateWindowExW(0, cls, L"test", WS_POPUP, 10, 20, width, height, nullptr, nullptr,
                         nullptr, nullptr);
}

// Dispatches until the queue is empty (timers and paints that are not due do not count).
void Drain() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Destroying a window makes Recorder post a quit message. Taking it out here keeps it from
    // ending the GetMessageW loop of a later test at once.
    if (msg.message == WM_QUIT) continue;
    DispatchMessageW(&msg);
  }
}

TEST(Windows, CreationSendsMinMaxThenCreateAndHonoursTheLimit) {
  seen.clear();
  // Asks for more than the limit on both axes, so 500 by 300 must come out as 200 by 100. A popup
  // without a border has a client area as large as the window.
  HWND w = MakeWindow(L"CreateOrder", 500, 300);
  ASSERT_NE(w, nullptr);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], UINT(WM_GETMINMAXINFO));
  EXPECT_EQ(seen[1], UINT(WM_NCCREATE));
  EXPECT_EQ(seen[2], UINT(WM_CREATE));
  RECT r;
  ASSERT_TRUE(GetClientRect(w, &r));
  EXPECT_EQ(r.right, 200);  // clamped to ptMaxTrackSize
  EXPECT_EQ(r.bottom, 100);
  EXPECT_FALSE(RegisterClassW(nullptr));
  WNDCLASSW again = {};
  again.lpfnWndProc = Recorder;
  again.lpszClassName = L"createorder";  // class names ignore case
  EXPECT_EQ(RegisterClassW(&again), 0);
  DestroyWindow(w);
  Drain();
}

// A window's size is its outer size, frame included, as on Windows: a captioned window made
// at AdjustWindowRectEx's size has the client area asked for, one made at the client size
// has less, and the size limit holds for the outer size. A popup has no frame.
TEST(Windows, SizesIncludeTheFrameThatAdjustWindowRectAdds) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = Recorder;  // its limit: 200 x 100, outer
  wc.lpszClassName = L"Framed";
  RegisterClassW(&wc);
  const DWORD captioned = WS_CAPTION | WS_SYSMENU;
  struct Case {
    DWORD style;
    RECT client;         // asked for
    int width, height;   // the client area a window made at that size gets
    int outerW, outerH;  // and at AdjustWindowRectEx's size
  };
  // clang-format off
  const Case cases[] = {
      {captioned, {0, 0, 150, 60}, 144, 35, 150, 60},
      {captioned, {0, 0, 200, 100}, 194, 75, 194, 75},  // the outer size is held to 200 x 100
      {WS_POPUP, {0, 0, 150, 60}, 150, 60, 150, 60},
  };
  // clang-format on
  for (const Case& c : cases) {
    RECT outer = c.client;
    ASSERT_TRUE(AdjustWindowRectEx(&outer, c.style, FALSE, 0));
    const bool framed = c.style == captioned;
    EXPECT_EQ(outer.right - outer.left > c.client.right, framed);
    for (int adjusted = 0; adjusted < 2; ++adjusted) {
      const RECT size = adjusted ? outer : c.client;
      HWND w = CreateWindowExW(0, L"Framed", L"framed", c.style, 30, 40, size.right - size.left,
                               size.bottom - size.top, nullptr, nullptr, nullptr, nullptr);
      ASSERT_NE(w, nullptr);
      RECT r, placed;
      ASSERT_TRUE(GetClientRect(w, &r));
      EXPECT_EQ(r.right, adjusted ? c.outerW : c.width) << c.style << " " << adjusted;
      EXPECT_EQ(r.bottom, adjusted ? c.outerH : c.height) << c.style << " " << adjusted;
      ASSERT_TRUE(GetWindowRect(w, &placed));
      EXPECT_EQ(placed.left, 30);  // the outer rectangle is where it was put
      EXPECT_EQ(placed.top, 40);
      POINT corner = {30, 40};
      ASSERT_TRUE(ScreenToClient(w, &corner));
      EXPECT_EQ(corner.x, framed ? -3 : 0);  // the client area starts inside the frame
      EXPECT_EQ(corner.y, framed ? -22 : 0);
      // Sized again the same way, the client area follows.
      ASSERT_TRUE(SetWindowPos(w, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                               SWP_NOMOVE | SWP_NOZORDER));
      ASSERT_TRUE(GetClientRect(w, &r));
      EXPECT_EQ(r.right, c.client.right);
      EXPECT_EQ(r.bottom, c.client.bottom);
      DestroyWindow(w);
    }
  }
  Drain();
}

TEST(Windows, UpdateWindowPaintsAtOnceUntilBeginPaintValidates) {
  HWND w = MakeWindow(L"Paint");
  // Drops the messages of creation, so that the log holds only what the calls below cause.
  seen.clear();
  UpdateWindow(w);  // hidden: nothing to paint
  EXPECT_TRUE(seen.empty());
  ShowWindow(w, SW_SHOW);
  UpdateWindow(w);  // DefWindowProcW validates with BeginPaint/EndPaint
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], UINT(WM_PAINT));
  // The paint before this one validated the window, so nothing is left to update and the count
  // stays at 1.
  UpdateWindow(w);
  EXPECT_EQ(seen.size(), 1u);
  InvalidateRect(w, nullptr, FALSE);
  MSG msg;
  // An invalidated window gets its WM_PAINT from the queue once nothing else waits there, without
  // UpdateWindow.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT(WM_PAINT));
  DestroyWindow(w);
  Drain();
}

TEST(Windows, CloseDestroysThroughDefWindowProcAndEndsTheLoop) {
  HWND w = MakeWindow(L"Close");
  refuseClose = true;
  EXPECT_EQ(SendMessageW(w, WM_CLOSE, 0, 0), 1);
  EXPECT_TRUE(IsWindow(w));
  refuseClose = false;
  seen.clear();
  PostMessageW(w, WM_CLOSE, 0, 0);
  MSG msg;
  int loops = 0;
  // GetMessageW returns 0 for WM_QUIT, so the loop ends by the chain from WM_CLOSE through
  // DefWindowProcW and WM_DESTROY to PostQuitMessage.
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    DispatchMessageW(&msg);
    ++loops;
  }
  EXPECT_EQ(msg.message, UINT(WM_QUIT));
  EXPECT_EQ(msg.wParam, WPARAM(7));
  EXPECT_FALSE(IsWindow(w));
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], UINT(WM_CLOSE));
  EXPECT_EQ(seen[1], UINT(WM_DESTROY));
  EXPECT_EQ(SendMessageW(w, WM_USER, 1, 1), 0);  // a destroyed window answers nothing
}

TEST(Windows, PostedMessagesComeInOrderBeforePaint) {
  HWND w = MakeWindow(L"Order");
  // The paint falls due before anything is posted, yet it has to wait until all five posted
  // messages are taken.
  ShowWindow(w, SW_SHOW);
  for (int i = 0; i < 5; ++i) PostMessageW(w, WM_USER + 1, WPARAM(i), 0);
  MSG msg;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_USER + 1));
    EXPECT_EQ(msg.wParam, WPARAM(i));
  }
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT(WM_PAINT));
  DestroyWindow(w);
  Drain();
}

TEST(Windows, SendMessageFromAnotherThreadRunsOnTheWindowsThread) {
  HWND w = MakeWindow(L"Cross");
  const DWORD mine = GetCurrentThreadId();
  LRESULT result = 0;
  std::atomic<int> done{0};
  std::thread sender([&] {
    result = SendMessageW(w, WM_USER, 20, 2);
    done = 1;
  });
  // Clearing after the sender has started loses nothing: its message is handled on this thread,
  // and not before the loop below peeks.
  seen.clear();
  seenThread.clear();
  MSG msg;
  while (!done) {
    // GetMessageW answers sent messages while it waits; a posted one wakes it at the end.
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&msg);
    else
      Sleep(1);
  }
  sender.join();
  EXPECT_EQ(result, 42);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seenThread[0], mine);
  DestroyWindow(w);
  Drain();
}

TEST(Windows, TimersTickOnTheWindowsThreadAndReArmById) {
  HWND w = MakeWindow(L"Timers");
  EXPECT_EQ(SetTimer(w, 5, 20, nullptr), UINT_PTR(5));
  // Arming an id again replaces its timer, so a single KillTimer is enough later and a second one
  // fails.
  EXPECT_EQ(SetTimer(w, 5, 30, nullptr), UINT_PTR(5));  // the same timer, armed again
  EXPECT_EQ(SetTimer(w, 6, 25, nullptr), UINT_PTR(6));
  int ticks5 = 0, ticks6 = 0;
  MSG msg;
  while (ticks5 < 3 || ticks6 < 3) {
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    if (msg.message != WM_TIMER) continue;
    EXPECT_EQ(msg.hwnd, w);
    if (msg.wParam == 5) ++ticks5;
    if (msg.wParam == 6) ++ticks6;
  }
  EXPECT_TRUE(KillTimer(w, 5));
  EXPECT_FALSE(KillTimer(w, 5));
  EXPECT_TRUE(KillTimer(w, 6));
  // The window was never shown, so no paint is due, and killed timers must leave no tick behind.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(w);
  Drain();
}

// The box hook runs while the calling thread keeps dispatching: a message sent from the
// hook's thread to the caller's window is answered before the box returns.
// A quit message ends an open box unanswered, as the platform's modal loops end, and stays
// for the loop outside it; a thread that is gone takes no message.
TEST(Windows, AQuitMessageEndsAnOpenBox) {
  static std::atomic<int32_t> release{0};
  static DWORD boxThread = 0;
  boxThread = GetCurrentThreadId();
  CompatMessageBoxHook = [](HWND, const wchar_t*, const wchar_t*, UINT) {
    for (int i = 0; i < 30000 && release.load() == 0; ++i) Sleep(1);
    return IDOK;
  };
  HANDLE poster = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        Sleep(20);
        return PostThreadMessageW(boxThread, WM_QUIT, 7, 0) ? 1 : 0;
      },
      nullptr, 0, nullptr);
  ASSERT_NE(poster, nullptr);
  EXPECT_EQ(MessageBoxW(nullptr, L"Open", L"Box", MB_OK), 0);
  release = 1;
  CompatMessageBoxHook = nullptr;
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT(WM_QUIT));
  EXPECT_EQ(msg.wParam, WPARAM(7));
  WaitForSingleObject(poster, INFINITE);
  DWORD posted = 0;
  EXPECT_TRUE(GetExitCodeThread(poster, &posted));
  EXPECT_EQ(posted, 1u);
  DWORD gone = 0;
  HANDLE quick = CreateThread(
      nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, &gone);
  WaitForSingleObject(quick, INFINITE);
  EXPECT_FALSE(PostThreadMessageW(gone, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_THREAD_ID));
}

// The box hook runs while the calling thread keeps dispatching: a message sent from the
// hook's thread to the caller's window is answered before the box returns.
TEST(Windows, MessageBoxIsModalAndDispatchesWhileOpen) {
  HWND w = MakeWindow(L"Box");
  // Static so that the hook, which captures nothing, can reach them.
  static HWND target;
  static std::wstring caption, text;
  static LRESULT answered;
  target = w;
  CompatMessageBoxHook = [](HWND owner, const wchar_t* t, const wchar_t* c, UINT type) {
    caption = c;
    text = t;
    // Handled by Recorder on the thread that called MessageBoxW: 1 * 2 + 0 gives the 2 checked
    // below. If that thread did not dispatch while the box is open, this call would never return.
    answered = SendMessageW(target, WM_USER, 1, 0);
    EXPECT_EQ(owner, target);
    EXPECT_EQ(type, UINT(MB_ICONERROR));
    return IDCANCEL;
  };
  seenThread.clear();
  EXPECT_EQ(MessageBoxW(w, L"Текст", L"Caption", MB_ICONERROR), IDCANCEL);
  // Without this the next test's box would go to the hook instead of standard error.
  CompatMessageBoxHook = nullptr;
  EXPECT_EQ(caption, L"Caption");
  EXPECT_EQ(text, L"Текст");
  EXPECT_EQ(answered, 2);
  ASSERT_FALSE(seenThread.empty());
  EXPECT_EQ(seenThread.back(), GetCurrentThreadId());
  DestroyWindow(w);
  Drain();
}

// With no hook and no display, the box must not wait for anyone: it writes its caption and text to
// standard error and answers at once.
TEST(Windows, HeadlessBoxPrintsAndAnswersOk) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxW(nullptr, L"Body line", L"The caption", MB_OK), IDOK);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("The caption"), std::string::npos);
  EXPECT_NE(err.find("Body line"), std::string::npos);
  EXPECT_TRUE(CompatHeadless());
}

TEST(Windows, CursorCounterAndDesktop) {
  // The counter belongs to the process, so the checks are relative to its start; two hides and two
  // shows bring it back.
  const int start = CompatCursorCounter();
  EXPECT_EQ(ShowCursor(FALSE), start - 1);
  EXPECT_EQ(ShowCursor(FALSE), start - 2);
  EXPECT_EQ(ShowCursor(TRUE), start - 1);
  ShowCursor(TRUE);
  CompatSetDesktopSize(1366, 768);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1366);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  // Zero by zero restores the default desktop, 1920 wide.
  CompatSetDesktopSize(0, 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
}

TEST(Windows, ClipboardChainAndDisplayChangeReachTheWindows) {
  HWND a = MakeWindow(L"ViewerA");
  HWND b = MakeWindow(L"ViewerB");
  seen.clear();
  EXPECT_EQ(SetClipboardViewer(a), nullptr);
  EXPECT_EQ(SetClipboardViewer(b), a);  // the previous first viewer comes back
  // Drops whatever joining the chain sent, so that only the clipboard change is counted.
  seen.clear();
  CompatClipboardChanged();  // only the first viewer hears it; forwarding is its job
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], UINT(WM_DRAWCLIPBOARD));
  // Takes b out and leaves a as the first viewer, with nobody after it.
  ChangeClipboardChain(b, a);
  seen.clear();
  ChangeClipboardChain(a, nullptr);  // a is first now: leaves without a message
  EXPECT_TRUE(seen.empty());
  // Each of the two windows gets one WM_DISPLAYCHANGE, with the width in the low word of lParam
  // and the height in the high word.
  CompatDesktopChanged(1280, 1024);
  MSG msg;
  int changes = 0;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_DISPLAYCHANGE) {
      ++changes;
      EXPECT_EQ(LOWORD(msg.lParam), 1280);
      EXPECT_EQ(HIWORD(msg.lParam), 1024);
    }
  }
  EXPECT_EQ(changes, 2);
  CompatSetDesktopSize(0, 0);
  DestroyWindow(a);
  DestroyWindow(b);
  Drain();
}

}  // namespace
