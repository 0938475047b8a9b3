// A Windows helper for the Wine run: holds a file open the way a viewer, an indexer or a
// virus scanner may, with no sharing at all (share mode 0), for a while, then lets it go.
//   hold_file.exe <path> <milliseconds>
// Prints "held" once the file is open. Exit code 0 when it was held for the whole time, 1
// when it could not be opened, 2 on misuse.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

int main() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments || count != 3) {
    std::fputs("usage: hold_file.exe <path> <milliseconds>\n", stderr);
    return 2;
  }
  HANDLE file = CreateFileW(arguments[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("hold_file: cannot open the file (error %lu)\n", GetLastError());
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  Sleep(DWORD(_wtoi(arguments[2])));
  CloseHandle(file);
  LocalFree(arguments);
  return 0;
}
