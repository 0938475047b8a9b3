// A small program on the framework: it fills the frame buffer with a gradient, shows it
// and waits for a key.
#include "host/frame_buffer.h"
#include "host/host.h"
#include "host/process.h"
#include "host/window.h"
#include "input/input.h"
#include "render/viewport.h"

namespace {
void SampleMain() {
  while (!WindowCreated) Sleep(50);
  SetUpFrameBuffer();
  ClearViewport();
  for (int32_t y = 0; y <= Viewport.MaxY; ++y) {
    Pixel* row = RowTable[y];
    for (int32_t x = 0; x <= Viewport.MaxX; ++x)
      row[x] = 0xFF000000u | uint32_t(x * 255 / Viewport.ViewWidth) << 16 |
               uint32_t(y * 255 / Viewport.ViewHeight) << 8 | 0x60u;
  }
  Present();
  ResetInput();
  while (!InputState.KeyboardState.AnyKeyUp) Sleep(50);
}

struct Configuration {
  Configuration() {
    AppDescriptor.Title = L"Plenwick Sample";
    BackgroundColour = 0xFF203040u;
    SetScreenSize(320, 174);
    ProcessFunction = SampleMain;
  }
} configuration;
}  // namespace
