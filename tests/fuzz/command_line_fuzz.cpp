// Fuzz target: the command line. Any text splits without reading past its end; arguments
// quoted the way the program writes its own command line split back unchanged. The bytes
// are UTF-8 text: a first line as it stands, then one argument a line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "compat/win32/command_line.h"
#include "compat/win32/text.h"
#include "shellapi.h"

namespace {

std::vector<std::wstring> Split(const std::wstring& line) {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
  if (!argv || count < 1) std::abort();
  std::vector<std::wstring> arguments(argv, argv + count);
  LocalFree(argv);
  return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text = compat::FromUtf8(reinterpret_cast<const char*>(data), size);
  for (wchar_t& c : text)
    if (c == 0) c = L' ';
  const size_t end = text.find(L'\n');
  const std::wstring first = text.substr(0, end);
  if (!first.empty()) Split(first);

  // Argument 0 is a program path in quotes (it knows no escapes); the rest are any text.
  std::vector<std::wstring> arguments = {L"C:\\program.exe"};
  for (size_t at = end; at != std::wstring::npos && at < text.size();) {
    const size_t next = text.find(L'\n', at + 1);
    arguments.push_back(text.substr(at + 1, next == std::wstring::npos ? next : next - at - 1));
    at = next;
  }
  std::wstring line = L"\"" + arguments[0] + L"\"";
  for (size_t i = 1; i < arguments.size(); ++i) {
    line += L' ';
    compat::AppendQuoted(line, arguments[i]);
  }
  if (Split(line) != arguments) std::abort();
  return 0;
}
