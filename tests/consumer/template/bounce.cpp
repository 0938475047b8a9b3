// Bounce: a square goes to and fro on a timer slot's ticks beside a disc, the last key and
// the mouse position are written in the bitmap font, and Escape ends the program.
#include <cstdio>
#include "host/program.h"

const int32_t timer = ReserveTimerSlot();
std::atomic<int32_t> ticks{0}, escape{0};  // written by the window's thread

void Run() {
  while (!WindowCreated) Sleep(10);
  SetUpFrameBuffer();
  BitmapFont font(L"RTYPE", nullptr);
  SetSlotTimer(timer, 20, 0, [] { ++ticks; });
  for (char text[64]; !escape; Sleep(10)) {
    const int32_t t = ticks * 2 % 560, x = t < 280 ? t : 560 - t;
    ClearViewport();
    FillRect(x, 100, x + 39, 139, 0xFFE04040u, Mode::Copy);
    DrawDisc(160, 60, 30.5f, 0xC040A0FFu, Mode::Alpha);
    std::snprintf(text, sizeof text, "key %d  mouse %d %d", int(InputState.KeyboardState.LastKey),
                  int(InputState.MouseState.MouseX), int(InputState.MouseState.MouseY));
    font.SetText(8, 220, Mode::Add, text);
    font.DrawText();
    Present();
  }
}

const bool configured = [] {  // the configuration: a static, run before WinMain
  AppDescriptor.Title = L"Bounce";
  SetScreenSize(320, 240);
  ProcessFunction = Run;
  EventHooks.OnKeyUp = [] { escape |= LastWParam == VK_ESCAPE; };
  return true;
}();
