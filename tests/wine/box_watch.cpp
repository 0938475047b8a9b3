// A Windows helper for the Wine run: waits for a message box with the given caption
// (dialog class "#32770"), prints its caption and text as UTF-8 on standard output,
// presses OK by posting WM_COMMAND IDOK and waits for the box to go away.
//   box_watch.exe <caption> [timeout ms]
// Exit code 0 when a box was seen and dismissed, 1 when none came in time, 2 on misuse.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The static control that holds a message box's text.
constexpr int MessageTextId = 0xFFFF;

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(size_t(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

int main() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments || count < 2) {
    std::fputs("usage: box_watch.exe <caption> [timeout ms]\n", stderr);
    return 2;
  }
  const wchar_t* caption = arguments[1];
  const DWORD timeout = count >= 3 ? DWORD(_wtoi(arguments[2])) : 20000;
  const DWORD start = GetTickCount();
  HWND box = nullptr;
  while (!(box = FindWindowW(L"#32770", caption))) {
    if (GetTickCount() - start > timeout) {
      std::printf("box_watch: no box with caption \"%s\"\n", Utf8(caption).c_str());
      return 1;
    }
    Sleep(20);
  }
  wchar_t text[4096] = L"";
  GetDlgItemTextW(box, MessageTextId, text, int(sizeof(text) / sizeof(text[0])));
  std::printf("caption: %s\ntext: %s\n", Utf8(caption).c_str(), Utf8(text).c_str());
  std::fflush(stdout);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  while (IsWindow(box) && GetTickCount() - start < timeout + 5000) Sleep(20);
  LocalFree(arguments);
  return IsWindow(box) ? 1 : 0;
}
