// A Windows helper for the Wine run of the screensaver example (parts/saver.sh):
//   saver_probe.exe client <window title> [timeout ms]
//       waits for a top-level window with that title and prints its client area,
//       "client <width> <height>"; exit code 1 when none came.
//   saver_probe.exe preview <program>
//       shows a 200 x 150 window of its own, starts "<program> /p <its handle>", and after
//       a while prints the size of the child the program made in it ("child <w> <h>") and
//       whether two grabs of the window's pixels, half a second apart, differ ("frames
//       differ" or "frames same"); then destroys its window and waits up to 10 s for the
//       program. Exit code: the program's, 3 when it did not end.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

HWND WaitForWindow(const wchar_t* title, DWORD timeout) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (HWND window = FindWindowW(nullptr, title)) return window;
    if (GetTickCount() - start > timeout) return nullptr;
    Sleep(10);
  }
}

// Serves this thread's windows for a while.
void Serve(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < milliseconds) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(10);
  }
}

// The window's client pixels as the screen shows them.
std::vector<DWORD> Grab(HWND window, int width, int height) {
  std::vector<DWORD> pixels(size_t(width) * size_t(height));
  POINT corner = {0, 0};
  ClientToScreen(window, &corner);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap && bits) {
    HGDIOBJ before = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, corner.x, corner.y, SRCCOPY);
    GdiFlush();
    const DWORD* from = static_cast<const DWORD*>(bits);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = from[i] & 0xFFFFFF;
    SelectObject(memory, before);
  }
  if (bitmap) DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

int Preview(const wchar_t* program) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = L"SaverPreviewHost";
  RegisterClassW(&wc);
  HWND host = CreateWindowExW(0, wc.lpszClassName, L"Saver Preview Host",
                              WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 100, 200, 150, nullptr,
                              nullptr, wc.hInstance, nullptr);
  if (!host) return 2;
  Serve(200);
  std::wstring line =
      L"\"" + std::wstring(program) + L"\" /p " +
      std::to_wstring(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(host)));
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::printf("could not start the program (%lu)\n", GetLastError());
    return 2;
  }
  Serve(2000);
  RECT r = {0, 0, 0, 0};
  if (HWND child = FindWindowExW(host, nullptr, nullptr, nullptr)) GetClientRect(child, &r);
  std::printf("child %ld %ld\n", long(r.right), long(r.bottom));
  const std::vector<DWORD> first = Grab(host, 200, 150);
  Serve(500);
  const std::vector<DWORD> second = Grab(host, 200, 150);
  std::printf("frames %s\n", first != second ? "differ" : "same");
  std::fflush(stdout);
  DestroyWindow(host);
  Serve(100);
  DWORD code = 3;
  if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process.hProcess, &code))
    code = 3;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return int(code);
}

}  // namespace

int main() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments && count >= 3 && std::wcscmp(arguments[1], L"client") == 0) {
    HWND window = WaitForWindow(arguments[2], count >= 4 ? DWORD(_wtoi(arguments[3])) : 20000);
    RECT r;
    if (!window || !GetClientRect(window, &r)) return 1;
    std::printf("client %ld %ld\n", long(r.right - r.left), long(r.bottom - r.top));
    return 0;
  }
  if (arguments && count >= 3 && std::wcscmp(arguments[1], L"preview") == 0)
    return Preview(arguments[2]);
  std::fputs("usage: saver_probe.exe client <title> [timeout ms] | preview <program>\n", stderr);
  return 2;
}
