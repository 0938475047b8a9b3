// A program started by the module tests: writes what compat tells it about itself to
// standard output, fields ended by NUL: GetModuleFileNameW's result and last error, the
// module path as file system bytes, then each command-line argument as bytes.
#include <unistd.h>

#include <string>
#include <vector>

#include "shellapi.h"
#include "text.h"
#include "windows.h"

namespace {
void Field(std::string& out, const std::string& text) {
  out += text;
  out += '\0';
}
std::string Bytes(const wchar_t* wide) {
  std::string bytes;
  if (!compat::UnixPath(wide, &bytes)) return "(unmappable)";
  return bytes;
}
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  std::vector<wchar_t> path(8);
  DWORD length = 0;
  for (;;) {  // grows until the whole path fits
    SetLastError(ERROR_SUCCESS);
    length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (length == 0 || length < path.size()) break;
    path.resize(path.size() * 2);
  }
  const DWORD error = GetLastError();
  std::string out;
  Field(out, std::to_string(length));
  Field(out, std::to_string(error));
  Field(out, length ? Bytes(path.data()) : "");
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 0; i < count; ++i) Field(out, Bytes(arguments[i]));
  LocalFree(arguments);
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = write(1, out.data() + done, out.size() - done);
    if (n <= 0) return 1;
    done += size_t(n);
  }
  return 0;
}
