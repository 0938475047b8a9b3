// Saver: discs drift over the screen and bounce off its edges. As a screensaver ("/s") it
// covers the desktop until a key, a button or a move of the mouse; "/p <window>" animates
// it inside that window; "/c" shows its settings; with no argument it runs in a window of
// its own until Escape. Only the drawing and the settings screen are its own.
#include <cmath>

#include "host/program.h"

// A coordinate that goes to and fro between 0 and span as distance grows.
float Bounce(double distance, int32_t span) {
  if (span <= 0) return 0;
  const double d = std::fmod(distance, 2.0 * span);
  return float(d < span ? d : 2.0 * span - d);
}

void Drift() {
  while (!WindowCreated) Sleep(10);
  SetUpFrameBuffer();
  const double start = TimeMilliseconds();
  for (;;) {  // ends at a stop point (Present, ProcessSleep) when the saver is closed
    const double seconds = (TimeMilliseconds() - start) / 1000;
    const int32_t width = FrameBufferWidth, height = FrameBufferHeight;
    const float radius = float(std::max(width, height)) / 24 + 2;
    ClearViewport();
    for (int32_t i = 0; i < 12; ++i) {
      const int32_t r = int32_t(radius) * (2 + i % 3) / 2;
      const float x = r + Bounce(seconds * (40 + 9 * i) * width / 320 + 37 * i, width - 2 * r);
      const float y = r + Bounce(seconds * (30 + 7 * i) * height / 240 + 53 * i, height - 2 * r);
      DrawDisc(int32_t(x), int32_t(y), float(r), 0x90000000u | (0x2F5FAFu * (i + 1) & 0xFFFFFFu),
               Mode::Alpha);
    }
    Present();
    ProcessSleep(20);
  }
}

// The settings screen: a frame round the window's client area and one line of text.
void Settings() {
  while (!WindowCreated) Sleep(10);
  SetUpFrameBuffer();
  BitmapFont font(L"RTYPE", nullptr);
  ClearViewport();
  FillRect(0, 0, ConfigWidth - 1, ConfigHeight - 1, 0xFF80C0FFu, Mode::Copy);
  FillRect(2, 2, ConfigWidth - 3, ConfigHeight - 3, 0xFF102030u, Mode::Copy);
  font.SetText(12, 12, Mode::Add, "Nothing to set.");
  font.DrawText();
  Present();
  for (;;) ProcessSleep(INFINITE);
}

const bool configured = [] {  // the configuration: a static, run before WinMain
  AppDescriptor.Title = L"Saver";
  AppDescriptor.ConfigProcess = Settings;
  BackgroundColour = 0xFF102030u;
  SetScreenSize(320, 240);
  ConfigWidth = 240;
  ConfigHeight = 120;
  ProcessFunction = Drift;
  EventHooks.ConfigPainter = [] { PresentRect(0, 0, ScreenWidth, ScreenHeight); };
  EventHooks.OnKeyUp = [] {
    if (LastWParam == VK_ESCAPE) PostMessageW(MainWindow, WM_CLOSE, 0, 0);
  };
  return true;
}();
