// The consumer's check: a program built on the framework from a project of its own draws a
// fill, a disc, text in the bitmap font (the framework's glyph sheet, which the program's
// manifest does not name) and a picture of its own resources, saves the frame buffer with
// SaveImage and ends with exit code 0, or 1 when the picture could not be saved. The disc's
// radius comes from a thread of its own, handed over with the framework's wait primitives
// (which the Windows build needs: its C++ library has no std::thread or std::mutex).
//
// What it draws, for tests/consumer/run.sh to find in consumer_frame.png (200 x 120, black):
//   the rectangle (8, 8)-(47, 27) in E04020; a disc of radius 20.5 around (100, 60) in
//   20C040; "H" at (150, 20) added onto black, its bar the row y = 24 from x = 150 to 156
//   in the strokes' 707070; the 6 x 6 picture SPOT (3090F0) at (150, 60).
#include <cstdio>

#include "host/close_request.h"
#include "host/program.h"
#include "imageio/imageio.h"
#include "sync/sync.h"

#ifdef _WIN32
// The framework's targets make the platform's generic names the wide ones in programs too.
static_assert(sizeof(TCHAR) == sizeof(wchar_t), "UNICODE does not reach programs on the framework");
#endif

namespace {

// What the worker hands to the process thread.
Sync::Mutex handLock;
Sync::Condition handed;
float radius = 0;  // handLock; 0 until the worker is done

// The radius, worked out on a worker thread: 41 halves, summed.
float RadiusFromAWorker() {
  Sync::Thread worker;
  if (!worker.Start([] {
        float sum = 0;
        for (int i = 0; i < 41; ++i) sum += 0.5f;
        Sync::Hold hold(handLock);
        radius = sum;
        handed.WakeAll();
      }))
    return 0;
  float got;
  {
    // A close during the wait ends the process thread there, as at any stop point.
    StopPointWaiter waiter;
    Sync::Hold hold(handLock);
    while (radius == 0) handed.Wait(handLock, waiter);
    got = radius;
  }
  worker.Join();
  return got;
}

void Check() {
  while (!WindowCreated) Sleep(10);
  SetUpFrameBuffer();
  ClearViewport();
  FillRect(8, 8, 47, 27, 0xFFE04020u, Mode::Copy);
  DrawDisc(100, 60, RadiusFromAWorker(), 0xFF20C040u, Mode::Copy);
  BitmapFont font(L"RTYPE", nullptr);
  font.SetText(150, 20, Mode::Add, "H");
  font.DrawText();
  BaseSPR spot(L"SPOT");
  spot.SetPosition(150, 60, 0);
  spot.Draw(Mode::Copy);
  Present();
  // The program does not start the image library itself: SaveImage must manage alone.
  const int32_t saved = SaveImage(L"consumer_frame.png", nullptr, 0, 0, 0, 0);
  std::printf("frame %d x %d, %s\n", int(FrameBufferWidth), int(FrameBufferHeight),
              saved ? "saved as consumer_frame.png" : "not saved");
  std::fflush(stdout);
  ProgramExitCode = saved ? 0 : 1;
}

struct Configuration {
  Configuration() {
    AppDescriptor.Title = L"Plenwick Consumer";
    BackgroundColour = 0xFF000000u;
    SetScreenSize(200, 120);
    ProcessFunction = Check;
  }
} configuration;

}  // namespace
