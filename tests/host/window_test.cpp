#include "host_fixture.h"

namespace {

class WindowTest : public HostTest {};

void Log(const char* what) { Events.push_back(what); }

TEST_F(WindowTest, KeysAndButtonsFeedTheInputStateThenCallTheirHooks) {
  // The hook looks at the key state itself, so "keydown:held" is logged only if the state was
  // updated before the hook ran.
  EventHooks.OnKeyDown = [] {
    Log(InputState.KeyboardState.KeyHeld[0x41] ? "keydown:held" : "keydown:?");
  };
  EventHooks.OnKeyUp = [] { Log("keyup"); };
  EventHooks.OnLeftButtonDown = [] { Log("ldown"); };
  EventHooks.OnLeftButtonUp = [] { Log("lup"); };
  EventHooks.OnRightButtonDown = [] { Log("rdown"); };
  EventHooks.OnMiddleButtonUp = [] { Log("mup"); };
  EventHooks.OnMouseWheel = [] { Log("wheel"); };
  EventHooks.OnCopy = [] { Log("copy"); };
  EventHooks.OnPaste = [] { Log("paste"); };
  EventHooks.OnMouseMove = [] { Log("move"); };
  HWND w = CreateMainWindow();
  KeyboardRecord& keys = InputState.KeyboardState;
  MouseRecord& mouse = InputState.MouseState;

  SendMessageW(w, WM_KEYDOWN, 0x41, 0x1E0001);
  EXPECT_EQ(LastWParam.load(), WPARAM(0x41));
  EXPECT_EQ(LastLParam.load(), LPARAM(0x1E0001));
  SendMessageW(w, WM_KEYDOWN, 0x41, 0x401E0001);  // auto-repeat: ignored, hook still runs
  SendMessageW(w, WM_KEYUP, 0x41, 0);
  EXPECT_EQ(keys.KeyReleased[0x41].load(), 1);
  EXPECT_EQ(keys.LastKey.load(), 0x41);

  SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  SendMessageW(w, WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(mouse.ButtonWentDown.load(), 1);
  EXPECT_EQ(mouse.ButtonWentUp.load(), 1);
  // This reads 1 although the button has already been released, and below a middle release with no
  // press also gives 1, so the field does not mean that the button is held now.
  EXPECT_EQ(mouse.LeftButton.load(), 1);
  EXPECT_EQ(mouse.RightButton.load(), 0);
  SendMessageW(w, WM_RBUTTONDOWN, 0, 0);
  SendMessageW(w, WM_MBUTTONUP, 0, 0);
  EXPECT_EQ(mouse.RightButton.load(), 1);
  EXPECT_EQ(mouse.MiddleButton.load(), 1);

  // Client position packed in the low and high words, read back as unsigned 16-bit values.
  SendMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(300, 0xFFFF));
  EXPECT_EQ(mouse.MouseX.load(), 300);
  EXPECT_EQ(mouse.MouseY.load(), 65535);
  const WPARAM wheel = MAKEWPARAM(MK_SHIFT, -WHEEL_DELTA);
  SendMessageW(w, WM_MOUSEWHEEL, wheel, 0);
  // The whole wParam is kept: MK_SHIFT is 4 in the low word and -120 is 0xFF88 in the high word.
  // The distance is therefore read as a signed high word.
  EXPECT_EQ(mouse.Wheel.load(), int32_t(0xFF880004u));
  EXPECT_EQ(short(HIWORD(uint32_t(mouse.Wheel.load()))), -120);
  SendMessageW(w, WM_COPY, 0, 0);
  SendMessageW(w, WM_PASTE, 0, 0);
  // A double click arrives as ordinary presses (the class has no double-click style);
  // a double-click message would go to DefWindowProcW and change nothing.
  ResetInput();
  SendMessageW(w, WM_LBUTTONDBLCLK, 0, 0);
  EXPECT_EQ(mouse.ButtonWentDown.load(), 0);

  const std::vector<std::string> expected = {"keydown:held", "keydown:held", "keyup", "ldown",
                                             "lup",          "rdown",        "mup",   "move",
                                             "wheel",        "copy",         "paste"};
  EXPECT_EQ(Events, expected);
}

// A key let go while another window has the keyboard sends this window no key-up: losing
// the keyboard lets go of every live key, and leaves the polled state as the events made it.
TEST_F(WindowTest, LosingTheKeyboardReleasesTheLiveKeys) {
  HWND w = CreateMainWindow();
  SendMessageW(w, WM_KEYDOWN, VK_LEFT, 0);
  SendMessageW(w, WM_KEYDOWN, VK_SHIFT, 0);
  ResetInput();
  ASSERT_EQ(KeyIsDown(VK_LEFT), 1);
  ASSERT_EQ(KeyIsDown(VK_SHIFT), 1);
  SendMessageW(w, WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(KeyIsDown(VK_LEFT), 0);
  EXPECT_EQ(KeyIsDown(VK_SHIFT), 0);
  EXPECT_EQ(InputState.KeyboardState.KeyHeld[VK_SHIFT].load(), 1);
  SendMessageW(w, WM_KEYUP, VK_SHIFT, 0);
  SendMessageW(w, WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(KeyIsDown(VK_LEFT), 1);
  SendMessageW(w, WM_KEYUP, VK_LEFT, 0);
}

TEST_F(WindowTest, MinMaxInfoCapsTheWindowAtTheScreenSize) {
  HWND w = CreateMainWindow();
  MINMAXINFO info = {};
  info.ptMaxTrackSize = {5000, 5000};
  SendMessageW(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMaxTrackSize.x, ScreenWidth.load());
  EXPECT_EQ(info.ptMaxTrackSize.y, ScreenHeight.load());
}

TEST_F(WindowTest, CreateSetsTheWindowStateBeforeTheHook) {
  // Both globals must be set by the time the hook runs, because a hook may already use MainWindow.
  EventHooks.OnCreate = [] { Log(WindowCreated && MainWindow ? "create:ready" : "create:?"); };
  EventHooks.OnDestroy = [] { Log("destroy"); };
  HWND w = CreateMainWindow();
  EXPECT_EQ(WindowCreated.load(), 1);
  CloseAllowed = 1;
  ProcessFinished = 1;
  SendMessageW(w, WM_CLOSE, 0, 0);
  // With both flags set, the window is destroyed inside the WM_CLOSE call, so the handle is
  // already dead here.
  EXPECT_FALSE(IsWindow(w));
  MSG msg;
  bool quit = false;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) quit = quit || msg.message == WM_QUIT;
  EXPECT_TRUE(quit);
  EXPECT_EQ(Events, (std::vector<std::string>{"create:ready", "destroy"}));
}

TEST_F(WindowTest, PaintBeforeTheWindowDcIsLeftUnanswered) {
  HWND w = CreateMainWindow();
  ShowWindow(w, SW_SHOW);
  UpdateWindow(w);  // WindowDC not set yet: no BeginPaint, the window stays invalid
  MSG msg;
  // PM_REMOVE does not take a WM_PAINT away while the window is invalid; only validation ends it.
  // The copy in msg is kept for dispatching once WindowDC is set.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT(WM_PAINT));
  WindowDC = GetDC(w);
  DispatchMessageW(&msg);  // now it paints and validates
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  ReleaseDC(w, WindowDC);
  WindowDC = nullptr;
}

int redraws = 0;
TEST_F(WindowTest, RedrawTimerRunsRedrawOnceAtATime) {
  HWND w = CreateMainWindow();
  redraws = 0;
  // Without the guard the nested tick would call Redraw again without end. With it, two outer
  // ticks give exactly two redraws, which also shows that the guard is released after each run.
  AppDescriptor.Redraw = [] {
    ++redraws;
    // A tick that arrives while Redraw runs (a nested loop, a box) is skipped.
    SendMessageW(MainWindow, WM_TIMER, RedrawTimerId, 0);
  };
  SendMessageW(w, WM_TIMER, RedrawTimerId, 0);
  SendMessageW(w, WM_TIMER, RedrawTimerId, 0);
  EXPECT_EQ(redraws, 2);
  // The default Redraw shows its box; ticks during the box are skipped too.
  AppDescriptor.Redraw = NoRedrawBox;
  SetTimer(w, RedrawTimerId, 10, nullptr);
  CompatMessageBoxHook = [](HWND, const wchar_t* text, const wchar_t* caption, UINT type) {
    Events.push_back("box:" + Narrow(caption) + ":" + Narrow(text) +
                     (type == MB_ICONERROR ? ":error" : ""));
    Sleep(80);  // several ticks pass while the box is open
    return IDOK;
  };
  // Waits for the first box, then stops the timer and pumps again, so that a second box from a
  // leftover tick would show up in Events.
  Pump([] { return !Events.empty(); });
  KillTimer(w, RedrawTimerId);
  Pump();
  EXPECT_EQ(Events,
            (std::vector<std::string>{"box:Process running:no Redraw function defined:error"}));
}

HWND otherViewer;
std::vector<UINT> otherSaw;
// Stands in for another program's viewer. It records the two chain messages and passes neither on,
// so the chain ends here.
LRESULT CALLBACK OtherViewer(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DRAWCLIPBOARD || message == WM_CHANGECBCHAIN) otherSaw.push_back(message);
  return DefWindowProcW(w, message, wParam, lParam);
}

HWND MakeOtherViewer() {
  // A window class can be registered only once under a name, so the flag outlives the test that
  // first needs it. A failed registration leaves it false and is tried again.
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = OtherViewer;
    wc.lpszClassName = L"OtherViewer";
    registered = RegisterClassW(&wc) != 0;
  }
  return CreateWindowExW(0, L"OtherViewer", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                         nullptr);
}

TEST_F(WindowTest, ClipboardViewerJoinsForwardsAndLeavesTheChain) {
  otherViewer = MakeOtherViewer();
  // The other viewer joins first, so it becomes the next one after the main window. Joining makes
  // the system send WM_DRAWCLIPBOARD, which is why otherSaw is cleared after each join.
  SetClipboardViewer(otherViewer);
  otherSaw.clear();
  // Must be set before the window is created, since the window has joined the chain by the time
  // CreateMainWindow returns.
  ClipboardViewer = 1;
  HWND w = CreateMainWindow();
  EXPECT_EQ(NextClipboardViewer, otherViewer);
  otherSaw.clear();
  CompatClipboardChanged();  // reaches us first; without a hook it is still passed on
  EXPECT_EQ(otherSaw, std::vector<UINT>{WM_DRAWCLIPBOARD});
  // Only a handle value to compare; no window has to exist behind it.
  HWND third = reinterpret_cast<HWND>(uintptr_t(0x1234));
  SendMessageW(w, WM_CHANGECBCHAIN, WPARAM(uintptr_t(0x999)),
               LPARAM(third));  // not ours: passed on
  EXPECT_EQ(otherSaw.back(), UINT(WM_CHANGECBCHAIN));
  SendMessageW(w, WM_CHANGECBCHAIN, WPARAM(otherViewer), LPARAM(third));  // our next leaves
  EXPECT_EQ(NextClipboardViewer, third);
  DestroyWindow(w);  // leaves the chain: the first viewer is the one after us
  NextClipboardViewer = nullptr;
  // SetClipboardViewer returns the previous head of the chain, and passing null leaves the chain
  // empty for later tests.
  EXPECT_EQ(SetClipboardViewer(nullptr), third);
  DestroyWindow(otherViewer);
}

TEST_F(WindowTest, WithoutClipboardViewerTheChainIsLeftAlone) {
  otherViewer = MakeOtherViewer();
  HWND w = CreateMainWindow();
  // Linked by hand, so that forwarding or relinking would be visible: the second message names
  // this very viewer as leaving and would otherwise change the link to null.
  NextClipboardViewer = otherViewer;
  otherSaw.clear();
  SendMessageW(w, WM_CHANGECBCHAIN, WPARAM(uintptr_t(0x999)), 0);
  SendMessageW(w, WM_CHANGECBCHAIN, WPARAM(otherViewer), 0);
  SendMessageW(w, WM_DRAWCLIPBOARD, 0, 0);
  EXPECT_TRUE(otherSaw.empty());
  EXPECT_EQ(NextClipboardViewer, otherViewer);
  NextClipboardViewer = nullptr;
  DestroyWindow(otherViewer);
}

TEST_F(WindowTest, PreviewModeHandlesOnlyPaintAndDestroy) {
  PreviewMode = 1;
  static int painted;
  static HDC paintedOn;
  painted = 0;
  PreviewPainter = [] {
    ++painted;
    paintedOn = WindowDC;
  };
  EventHooks.OnKeyDown = [] { Log("key"); };
  HWND w = CreateMainWindow(152, 112);
  SendMessageW(w, WM_KEYDOWN, 0x41, 0);
  EXPECT_EQ(InputState.KeyboardState.KeyHeld[0x41].load(), 0);
  ShowWindow(w, SW_SHOW);
  UpdateWindow(w);
  // The test never sets WindowDC, yet the painter runs with one: in preview mode the paint
  // handling supplies it, unlike the normal mode, which leaves the paint unanswered.
  EXPECT_EQ(painted, 1);
  EXPECT_NE(paintedOn, nullptr);
  // The close protocol does not apply: DefWindowProcW destroys the window.
  SendMessageW(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(Events.empty());
  PreviewPainter = PaintPreview;
  WindowDC = nullptr;
}

TEST_F(WindowTest, DefaultPreviewPicture) {
  PreviewMode = 1;
  HWND w = CreateMainWindow(152, 112);
  // The picture is measured from ParentRect, so it is set before the first paint. A margin of 5 on
  // each side of 152 x 112 gives the right and bottom edges 147 and 107.
  ParentRect = {0, 0, 152, 112};
  ShowWindow(w, SW_SHOW);
  UpdateWindow(w);
  std::vector<uint32_t> shown(152 * 112);
  ASSERT_TRUE(CompatReadWindowPixels(w, shown.data(), 152, 112));
  EXPECT_EQ(shown[0], 0x404040u);                // DKGRAY_BRUSH over the client area
  EXPECT_EQ(shown[5 * 152 + 5], 0x808080u);      // GRAY_BRUSH from (5, 5)
  // Row 106, column 146 is the last grey pixel; one step further down and right is dark again.
  EXPECT_EQ(shown[106 * 152 + 146], 0x808080u);  // to (147, 107), exclusive
  EXPECT_EQ(shown[107 * 152 + 147], 0x404040u);
  WindowDC = nullptr;
}

TEST_F(WindowTest, DisplayChangeIsFatalOnlyOnceTheFrameBufferExists) {
  HWND w = CreateMainWindow();
  CloseAllowed = 1;
  SendMessageW(w, WM_DISPLAYCHANGE, 32, MAKELPARAM(800, 600));
  EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(DisplayChanged.load(), 0);
  WindowDC = GetDC(w);
  ASSERT_EQ(CreateFrameBuffer(), 1);
  // Marks the cursor as hidden by the program. The fatal path has to show it again before the box,
  // which is the one step up in the counter.
  CursorVisible = 0;
  const int cursor = CompatCursorCounter();
  SendMessageW(w, WM_DISPLAYCHANGE, 32, MAKELPARAM(800, 600));
  EXPECT_EQ(DisplayChanged.load(), 1);
  EXPECT_EQ(CompatCursorCounter(), cursor + 1);
  ASSERT_EQ(Events.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test and
  // the box text may go on after it.
  EXPECT_EQ(Events[0].rfind(
                "box:HostTest:Adequate Desktop Resizing or Rotation on the fly - not support.  \n"
                "Run this program after these operations, please.",
                0),
            0u);
  EXPECT_FALSE(IsWindow(w));
  ReleaseFrameBuffer();
  // Takes back the one step that the fatal path added to the cursor counter.
  ShowCursor(FALSE);
  DisplayChanged = 0;
  WindowDC = nullptr;
}

}  // namespace
