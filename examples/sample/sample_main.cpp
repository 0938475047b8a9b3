// The example program: one small program on the framework that takes every road through it.
//
//   - A frame timer drives the animation: SetUpFrameBuffer calls the FrameStart hook and
//     arms the one-shot frame timer; its callback (on the window's thread) counts the frame
//     and arms it again; the process thread draws whenever the count moves on.
//   - Discs of every family (Copy, Alpha, Add, Sub, Mul) at radii from 0.5 to 12, a sprite
//     drawn as a dot matrix and a sprite scaled on load, both from the BALL picture.
//   - The mouse position (a cross) and its three buttons (three squares, lit while held),
//     and the typed text, shown live with the bitmap font.
//   - F2 changes the screen size at run time (320 x 240 and 480 x 320): the frame buffer
//     is made again at the new size and the window follows. F12 writes the frame buffer
//     as a PPM picture. Escape ends the program, which says how long it ran (the time
//     source) and how many frames the timer drove.
//   - "/c" draws its own configuration screen, "/s" runs as a screensaver on the whole
//     desktop (a key or a mouse move ends it), "/p <window>" draws a preview inside that
//     window.
//
// For tests: PLENWICK_SAMPLE_STOP=<n> holds the animation at frame n, so a picture of the
// window can be compared pixel for pixel; PLENWICK_SAMPLE_FILE=<path> is where F12 writes
// (default sample_frame.ppm); PLENWICK_SAMPLE_SCALE=<n> shows the frame buffer n times as
// large (WindowScale). Lines on standard output say what the program did.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/frame_buffer.h"
#include "host/host.h"
#include "host/process.h"
#include "host/timers.h"
#include "host/window.h"
#include "input/input.h"
#include "input/text_entry.h"
#include "render/disc.h"
#include "render/fill.h"
#include "render/viewport.h"
#include "sprite/font.h"
#include "sprite/sprite.h"

namespace {

// Threads: the hooks below run on the window's thread and only set these atomics; the
// process thread reads them, draws and presents. Everything else belongs to the process
// thread.
std::atomic<int32_t> frameTicks{0};    // frame timer ticks so far
std::atomic<int32_t> buttonsHeld{0};   // bit 0 left, bit 1 middle, bit 2 right
std::atomic<int32_t> endRequested{0};  // Escape, or a key or a move in screensaver mode
std::atomic<int32_t> sizeRequests{0};  // F2 presses not yet served
std::atomic<int32_t> saveRequests{0};  // F12 presses not yet served
std::atomic<int32_t> firstMouseX{-1}, firstMouseY{-1};
std::atomic<int32_t> mouseSeen{0};  // a mouse move has arrived

int32_t stopAt = INT32_MAX;
// PLENWICK_SAMPLE_PLAIN: leave out what the two platforms make differently on purpose (the
// picture scaled by the platform's own scaler, and the pointer position it reports at the
// start), so the builds can be compared pixel for pixel.
bool plain = false;
BitmapFont* font = nullptr;
BaseSPR* dotBall = nullptr;
BaseSPR* scaledBall = nullptr;

constexpr Pixel Background = 0xFF203040u;
// The keys the program answers.
constexpr WPARAM KeyEscape = VK_ESCAPE, KeyF2 = VK_F2, KeyF12 = VK_F12;
constexpr int32_t KeySpace = VK_SPACE;
constexpr int32_t TextMode = Mode::Add;

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  std::printf("\n");
  std::fflush(stdout);
}

// Draws the text and returns the block it was placed in.
SpriteRect Text(int32_t x, int32_t y, const char* text) {
  font->SetText(x, y, TextMode, text);
  font->DrawText();
  return font->Rect;
}

void SayRect(const char* what, const SpriteRect& r) {
  Say("%s %d %d %d %d", what, int(r.Left), int(r.Top), int(r.Right), int(r.Bottom));
}

// Every disc family at every radius: one row per family, radii growing to the right.
constexpr BlendMode DiscFamilies[] = {Mode::Copy, Mode::Alpha, Mode::Add, Mode::Sub, Mode::Mul};
constexpr Pixel DiscColours[] = {0xFFE0A040u, 0x9040C0FFu, 0xFF603018u, 0xFF402010u, 0xFFC0FFC0u};
constexpr float DiscRadii[] = {0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 5.0f, 8.0f, 12.0f};
constexpr int32_t TableLeft = 20, TableTop = 40, ColumnStep = 28, RowStep = 26;

// Returns the rectangle the table covers: the discs' centres and radii, and the pixel of
// soft edge beyond.
SpriteRect DrawDiscTable() {
  for (int32_t f = 0; f < 5; ++f)
    for (int32_t r = 0; r < 8; ++r)
      DrawDisc(TableLeft + r * ColumnStep, TableTop + f * RowStep, DiscRadii[r], DiscColours[f],
               DiscFamilies[f]);
  const int32_t first = int32_t(DiscRadii[0]) + 1, last = int32_t(DiscRadii[7]) + 1;
  return {TableLeft - first, TableTop - last, TableLeft + 7 * ColumnStep + last,
          TableTop + 4 * RowStep + last};
}

void DrawFrame(int32_t frame) {
  ClearViewport();
  const int32_t width = Viewport.ViewWidth, height = Viewport.ViewHeight;
  char line[128];
  std::snprintf(line, sizeof line, "Plenwick Sample  %dx%d  frame %d", int(width), int(height),
                int(frame));
  Text(8, 4, line);
  DrawDiscTable();

  // The animation: a disc, the dot-matrix ball and the scaled ball travel across.
  const int32_t span = std::max(width - 80, 1);
  const int32_t x = 20 + (frame * 7) % span;
  DrawDisc(x + 10, 176, 9.5f, 0xC0FFFFFFu, Mode::Alpha);
  dotBall->SetPosition((frame * 5) % span, 152, Place::FromRight);
  dotBall->Draw(Mode::Alpha);
  if (!plain) {
    scaledBall->SetPosition(250 + (frame % 8), 28, 0);
    scaledBall->Draw(Mode::Alpha);
  }

  // The mouse: a cross at its position while it is over the window (a platform may report
  // a position outside it, which arrives as large unsigned numbers), the buttons as three
  // squares.
  const int32_t mx = InputState.MouseState.MouseX.load(), my = InputState.MouseState.MouseY.load();
  const bool over = !plain && mouseSeen.load() != 0 && mx < width && my < height;
  if (over) {
    FillRect(mx - 6, my, mx + 6, my, 0xFFFFFF00u, Mode::Copy);
    FillRect(mx, my - 6, mx, my + 6, 0xFFFFFF00u, Mode::Copy);
  }
  const int32_t held = buttonsHeld.load();
  for (int32_t b = 0; b < 3; ++b)
    FillRect(8 + b * 14, height - 34, 18 + b * 14, height - 24,
             (held >> b & 1) != 0 ? 0xFF40FF40u : 0xFF505050u, Mode::Copy);
  if (over)
    std::snprintf(line, sizeof line, "mouse %d %d", int(mx), int(my));
  else
    std::snprintf(line, sizeof line, "mouse -");
  Text(56, height - 34, line);

  // The typed text, the end of it when it is long.
  std::string typed = CopyText();
  if (typed.size() > 36) typed = typed.substr(typed.size() - 36);
  Text(8, height - 16, ("typed: " + typed).c_str());
}

// The frame buffer as a binary PPM (red, green, blue, rows from the top).
void SaveFrame() {
  const char* path = std::getenv("PLENWICK_SAMPLE_FILE");
  if (!path) path = "sample_frame.ppm";
  std::FILE* file = std::fopen(path, "wb");
  if (!file) {
    Say("cannot write %s", path);
    return;
  }
  const int32_t width = FrameBufferWidth, height = FrameBufferHeight;
  std::fprintf(file, "P6\n%d %d\n255\n", int(width), int(height));
  for (int32_t y = 0; y < height; ++y) {
    const Pixel* row = FrameBufferPixels + size_t(height - 1 - y) * size_t(width);
    for (int32_t x = 0; x < width; ++x) {
      const unsigned char rgb[3] = {static_cast<unsigned char>(row[x] >> 16),
                                    static_cast<unsigned char>(row[x] >> 8),
                                    static_cast<unsigned char>(row[x])};
      std::fwrite(rgb, 1, 3, file);
    }
  }
  std::fclose(file);
  Say("saved %dx%d", int(width), int(height));
}

void FrameTick() {
  ++frameTicks;
  SetSlotTimer(FrameTimerSlot, FramePeriod, 1, nullptr);
}

void LoadPictures() {
  font = new BitmapFont(L"RTYPE", nullptr);
  NextDotScale = 3;
  NextDotGap = 1;
  dotBall = new BaseSPR(L"BALL");
  scaledBall = new BaseSPR(L"BALL", nullptr, 48, 40);  // scaled on load
}

// What the picture shows besides the animation; a change of it is drawn at once.
std::string InputSignature() {
  char text[64];
  std::snprintf(text, sizeof text, "%d %d %d %u", int(InputState.MouseState.MouseX.load()),
                int(InputState.MouseState.MouseY.load()), int(buttonsHeld.load()),
                unsigned(TextEntry.TextLength.load()));
  return text;
}

void SampleMain() {
  while (!WindowCreated) Sleep(10);
  LoadPictures();
  SlotCallback[FrameTimerSlot] = FrameTick;
  RenderHooks.FrameStart = [] { DrawFrame(0); };
  SetUpFrameBuffer();  // draws frame 0 through FrameStart and arms the frame timer
  Present();
  Say("size %d %d", int(FrameBufferWidth), int(FrameBufferHeight));
  const double started = TimeMilliseconds();
  int32_t drawn = 0;
  std::string shown = InputSignature();
  bool large = false;
  while (endRequested.load() == 0) {
    bool redraw = false;
    if (sizeRequests.load() > 0) {
      --sizeRequests;
      large = !large;
      if (ScreensaverMode == 0) SetScreenSize(large ? 480 : 320, large ? 320 : 240);
      FullRedraw = 1;
      redraw = true;
      Say("size %d %d", int(FrameBufferWidth), int(FrameBufferHeight));
    }
    const int32_t due = std::min(frameTicks.load(), stopAt);
    const std::string now = InputSignature();
    if (due != drawn || now != shown || redraw) {
      DrawFrame(due);
      Present();
      if (due != drawn) Say("frame %d", int(due));
      if (now != shown) Say("input %s text [%s]", now.c_str(), CopyText().c_str());
      drawn = due;
      shown = now;
    }
    if (saveRequests.load() > 0) {
      --saveRequests;
      SaveFrame();
    }
    ResetInput();
    Sleep(5);
  }
  Say("ran %.1f ms for %d frames", TimeMilliseconds() - started, int(frameTicks.load()));
  Say("end");
}

// Config mode: a settings screen of its own in the frame buffer, shown by ConfigPainter.
void ConfigMain() {
  while (!WindowCreated) Sleep(10);
  LoadPictures();
  SetUpFrameBuffer();
  ClearViewport();
  // Two lines above the table, whose largest discs reach up to row 27; what the screen
  // holds is told for its test: each text's block and the table's.
  SayRect("config text", Text(8, 4, "Plenwick Sample settings"));
  SayRect("config text", Text(8, 16, "Nothing to set: Esc closes."));
  SayRect("config table", DrawDiscTable());
  Present();
  Say("config %d %d", int(FrameBufferWidth), int(FrameBufferHeight));
  while (endRequested.load() == 0) Sleep(20);
  Say("end");
}

void SetButton(int32_t bit, bool down) {
  if (down)
    buttonsHeld.fetch_or(1 << bit);
  else
    buttonsHeld.fetch_and(~(1 << bit));
}

void KeyWentUp() {
  switch (LastWParam.load()) {
    case KeyEscape: ++endRequested; break;
    case KeyF2: ++sizeRequests; break;
    case KeyF12: ++saveRequests; break;
    default: break;
  }
}

struct Configuration {
  Configuration() {
    AppDescriptor.Title = L"Plenwick Sample";
    AppDescriptor.PreviewText = L"Plenwick Sample";
    AppDescriptor.ConfigProcess = ConfigMain;
    BackgroundColour = Background;
    SetScreenSize(320, 240);
    ConfigWidth = 240;
    ConfigHeight = 160;
    FramePeriod = 40;
    ProcessFunction = SampleMain;
    if (const char* stop = std::getenv("PLENWICK_SAMPLE_STOP")) stopAt = std::atoi(stop);
    plain = std::getenv("PLENWICK_SAMPLE_PLAIN") != nullptr;
    if (const char* scale = std::getenv("PLENWICK_SAMPLE_SCALE")) WindowScale = std::atoi(scale);

    // Typed letters, digits and spaces are recorded as they go down.
    for (int32_t key = 'A'; key <= 'Z'; ++key) TextEntry.RecordKeyDown[key] = 1;
    for (int32_t key = '0'; key <= '9'; ++key) TextEntry.RecordKeyDown[key] = 1;
    TextEntry.RecordKeyDown[KeySpace] = 1;
    TextEntry.TextEnabled = 1;

    EventHooks.ConfigPainter = [] { PresentRect(0, 0, ScreenWidth, ScreenHeight); };
    EventHooks.BeforeCreateWindow = [] {
      // The screensaver covers the desktop and hides the cursor.
      if (ScreensaverMode != 0) {
        SetScreenSize(FullScreenWidth, 0);
        CursorVisible = 0;
      }
    };
    EventHooks.OnKeyUp = KeyWentUp;
    EventHooks.OnKeyDown = [] {
      if (ScreensaverMode != 0) ++endRequested;
    };
    EventHooks.OnMouseMove = [] {
      mouseSeen = 1;
      if (ScreensaverMode == 0) return;
      const int32_t x = InputState.MouseState.MouseX.load(),
                    y = InputState.MouseState.MouseY.load();
      if (firstMouseX.load() < 0) {
        firstMouseX = x;
        firstMouseY = y;
      } else if (std::abs(x - firstMouseX.load()) + std::abs(y - firstMouseY.load()) > 8) {
        ++endRequested;
      }
    };
    EventHooks.OnLeftButtonDown = [] { SetButton(0, true); };
    EventHooks.OnLeftButtonUp = [] { SetButton(0, false); };
    EventHooks.OnMiddleButtonDown = [] { SetButton(1, true); };
    EventHooks.OnMiddleButtonUp = [] { SetButton(1, false); };
    EventHooks.OnRightButtonDown = [] { SetButton(2, true); };
    EventHooks.OnRightButtonUp = [] { SetButton(2, false); };
  }
} configuration;

}  // namespace
