// Runs the whole converter in this process the way the program runs it, for the end-to-end
// tests, with three things the tests need to watch:
//   converter_driver <folder> [close-after-tiles [signal]]
// - argument 0 of the converter (and so the program's path) is <folder>\Plenwick, so Input
//   and Output are its folders; CONVERTER_PROGRAM in the environment replaces it;
// - every message box is answered OK and appended to <folder>/boxes.txt as
//   "caption|text" with line breaks written as \n;
// - when the window goes, the frame buffer is written to <folder>/screen.raw (top row
//   first, one 32-bit pixel each, little-endian);
// - with close-after-tiles N, a close arrives as soon as N tiles exist in Output: the
//   window's close, or with a signal number after it that signal sent to the process.
#include <windows.h>
#include <win32/compat.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/conversion.h"
#include "app/tile_file.h"
#include "host/host.h"
#include "host/window.h"
#include "render/viewport.h"

namespace {

std::string Folder;
std::atomic<HWND> Window{nullptr};

int RecordBox(HWND, const wchar_t* text, const wchar_t* caption, UINT) {
  std::FILE* f = std::fopen((Folder + "/boxes.txt").c_str(), "a");
  if (f) {
    std::fprintf(f, "%ls|", caption);
    for (const wchar_t* p = text; *p; ++p) {
      if (*p == L'\n')
        std::fputs("\\n", f);
      else
        std::fprintf(f, "%lc", wint_t(*p));
    }
    std::fputc('\n', f);
    std::fclose(f);
  }
  return IDOK;
}

void DumpScreen() {
  RemovePendingTile();
  if (!FrameBufferPixels) return;
  std::FILE* f = std::fopen((Folder + "/screen.raw").c_str(), "wb");
  if (!f) return;
  const int32_t w = ScreenWidth, h = ScreenHeight;
  for (int32_t y = 0; y < h; ++y)
    std::fwrite(FrameBufferPixels + size_t(h - 1 - y) * w, 4, size_t(w), f);
  std::fclose(f);
}

size_t TilesWritten() {
  size_t n = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(Folder + "/Output", error))
    if (entry.path().extension() == ".png") ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Folder = argv[1];
  std::wstring program;
  for (char c : Folder + "/Plenwick") program += c == '/' ? L'\\' : wchar_t(c);
  if (const char* given = std::getenv("CONVERTER_PROGRAM")) {
    program.clear();
    for (const char* c = given; *c; ++c) program += wchar_t(*c);
  }
  const std::wstring commandLine = L"\"" + program + L"\"";
  CompatSetCommandLine(commandLine.c_str());
  CompatMessageBoxHook = RecordBox;
  std::setlocale(LC_ALL, "C.UTF-8");

  CompatHandleTerminationSignals();
  ConfigureConverter();
  EventHooks.OnDestroy = DumpScreen;
  // The window as its creation announces it, for the thread that closes it.
  EventHooks.OnCreate = [] { Window.store(MainWindow); };

  if (argc > 2) {
    const size_t closeAfter = size_t(std::atoi(argv[2]));
    const int signal = argc > 3 ? std::atoi(argv[3]) : 0;
    std::thread([closeAfter, signal] {
      while (TilesWritten() < closeAfter || Window.load() == nullptr)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (signal != 0)
        kill(getpid(), signal);
      else
        SendMessageW(Window.load(), WM_CLOSE, 0, 0);
    }).detach();
  }
  const int code = WinMain(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOWDEFAULT);
  CompatExit(code);
}
