// The command line and the module: the executable's path (argument 0), GetCommandLineW
// and CommandLineToArgvW with the Windows quoting rules, GetModuleFileNameW and
// GetModuleHandleW.
#include <errno.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "compat/win32/command_line.h"

#include "compat/win32/paths.h"
#include "compat/win32/text.h"
#include "compat/win32/threads.h"
#include "shellapi.h"
#include "win32/compat.h"

namespace compat {
namespace {

std::wstring commandLineOverride;
bool haveOverride = false;
std::wstring commandLine;
std::once_flag commandLineOnce;

// The executable's path, found once: at start (the entry point hands over argv, with the
// current folder still the one the program started in) or at first use. The kernel's link
// names it; when that cannot be read (a path past what one kernel call names), argument 0
// with a '/' is taken, made absolute with the current folder. A bare name (found on PATH)
// gives no folder: then there is no path, and no made-up one.
std::string argument0;
std::once_flag programPathOnce;
std::wstring programPath;                // backslashes, mapped by WideFromUnix
DWORD programPathError = ERROR_SUCCESS;  // why there is none

bool ReadExecutableLink(std::string* out) {
  for (size_t size = 256; size <= (size_t(1) << 20); size *= 2) {
    std::string buffer(size, '\0');
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), size);
    if (n < 0) return false;
    if (size_t(n) < size) {
      buffer.resize(size_t(n));
      *out = std::move(buffer);
      return true;
    }
  }
  return false;
}

void FindProgramPath() {
  std::string path;
  if (!ReadExecutableLink(&path)) {
    if (argument0.find('/') == std::string::npos) {
      programPathError = ERROR_FILE_NOT_FOUND;
      return;
    }
    path = argument0;
    if (path[0] != '/') {
      char* folder = getcwd(nullptr, 0);  // any length
      if (!folder) {
        programPathError = ErrorFromErrno(errno);
        return;
      }
      std::string relative = path;
      while (relative.compare(0, 2, "./") == 0) {
        relative.erase(0, 2);
        while (!relative.empty() && relative[0] == '/') relative.erase(0, 1);
      }
      path = std::string(folder) + (std::strcmp(folder, "/") == 0 ? "" : "/") + relative;
      std::free(folder);
    }
  }
  std::wstring wide = WideFromUnix(path);
  // The full path as Windows gives it: folders separated by backslashes.
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  programPath = std::move(wide);
}

const std::wstring& ProgramPath() {
  std::call_once(programPathOnce, FindProgramPath);
  return programPath;
}

// Argument 0 of the command line: the path, or what the program was started as when there
// is none.
std::wstring CommandName() {
  return ProgramPath().empty() ? WideFromUnix(argument0) : ProgramPath();
}

}  // namespace

}  // namespace compat

using namespace compat;

namespace {
std::vector<std::string>& ProgramArguments() {
  static std::vector<std::string>* arguments = new std::vector<std::string>;
  return *arguments;
}
}  // namespace

void compat::AppendQuoted(std::wstring& out, const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    out += argument;
    return;
  }
  out += L'"';
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      out.append(backslashes * 2 + 1, L'\\');
    else
      out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
}

void CompatSetProgramArguments(int argc, char** argv) {
  ProgramArguments().assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (argc > 0 && argv[0]) argument0 = argv[0];
  ProgramPath();  // while the current folder is still the one the program started in
}

void CompatSetCommandLine(const wchar_t* text) {
  Guard guard;
  commandLineOverride = text ? text : L"";
  haveOverride = true;
}

LPWSTR GetCommandLineW() {
  {
    Guard guard;
    if (haveOverride) return commandLineOverride.data();
  }
  std::call_once(commandLineOnce, [] {
    commandLine = L"\"" + CommandName() + L"\"";
    for (const std::string& argument : ProgramArguments()) {
      commandLine += L' ';
      AppendQuoted(commandLine, WideFromUnix(argument));
    }
  });
  return commandLine.data();
}

// The Windows rules: argument 0 runs to the next blank (or closing quote) and knows no
// escapes; later arguments treat 2n backslashes before a quote as n backslashes and an
// opening or closing quote, 2n+1 as n backslashes and a literal quote, and "" inside a
// quoted part as a literal quote.
LPWSTR* CommandLineToArgvW(LPCWSTR text, int* count) {
  if (!count) return nullptr;
  std::vector<std::wstring> arguments;
  if (!text || !*text) {
    arguments.push_back(CommandName());
  } else {
    const wchar_t* p = text;
    std::wstring first;
    if (*p == L'"') {
      for (++p; *p && *p != L'"'; ++p) first += *p;
      if (*p == L'"') ++p;
    } else {
      for (; *p && *p != L' ' && *p != L'\t'; ++p) first += *p;
    }
    arguments.push_back(first);
    for (;;) {
      while (*p == L' ' || *p == L'\t') ++p;
      if (!*p) break;
      std::wstring argument;
      bool quoted = false;
      while (*p && (quoted || (*p != L' ' && *p != L'\t'))) {
        if (*p == L'\\') {
          size_t backslashes = 0;
          while (*p == L'\\') {
            ++backslashes;
            ++p;
          }
          if (*p == L'"') {
            argument.append(backslashes / 2, L'\\');
            if (backslashes % 2) {
              argument += L'"';
              ++p;
            }
          } else {
            argument.append(backslashes, L'\\');
          }
        } else if (*p == L'"') {
          if (quoted && p[1] == L'"') {
            argument += L'"';
            p += 2;
          } else {
            quoted = !quoted;
            ++p;
          }
        } else {
          argument += *p++;
        }
      }
      arguments.push_back(argument);
    }
  }
  // One block: the pointer array, then the texts; LocalFree releases it whole.
  size_t bytes = (arguments.size() + 1) * sizeof(LPWSTR);
  for (const std::wstring& a : arguments) bytes += (a.size() + 1) * sizeof(wchar_t);
  char* block = static_cast<char*>(std::malloc(bytes));
  if (!block) return nullptr;
  LPWSTR* vector = reinterpret_cast<LPWSTR*>(block);
  wchar_t* texts = reinterpret_cast<wchar_t*>(block + (arguments.size() + 1) * sizeof(LPWSTR));
  for (size_t i = 0; i < arguments.size(); ++i) {
    vector[i] = texts;
    std::wmemcpy(texts, arguments[i].c_str(), arguments[i].size() + 1);
    texts += arguments[i].size() + 1;
  }
  vector[arguments.size()] = nullptr;
  *count = int(arguments.size());
  return vector;
}

const wchar_t* CompatExecutablePath() { return ProgramPath().c_str(); }

HGLOBAL LocalFree(HGLOBAL memory) {
  std::free(memory);
  return nullptr;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  if (module && module != GetModuleHandleW(nullptr)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::wstring overridden;
  {
    // A replaced command line stands for the whole start: its argument 0 is the path.
    Guard guard;
    if (haveOverride) {
      const std::wstring& line = commandLineOverride;
      const bool quoted = !line.empty() && line[0] == L'"';
      const size_t end = quoted ? line.find(L'"', 1) : line.find_first_of(L" \t");
      overridden = line.substr(
          quoted ? 1 : 0, end == std::wstring::npos ? std::wstring::npos : end - (quoted ? 1 : 0));
    }
  }
  const std::wstring& path = haveOverride ? overridden : ProgramPath();
  if (path.empty()) {
    SetLastError(programPathError);
    return 0;
  }
  if (!buffer && size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (path.size() < size) {
    std::wmemcpy(buffer, path.c_str(), path.size() + 1);
    return DWORD(path.size());
  }
  if (size) {
    std::wmemcpy(buffer, path.c_str(), size - 1);
    buffer[size - 1] = 0;
  }
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  // One module: the program itself.
  static int module;
  if (name) return nullptr;
  return reinterpret_cast<HMODULE>(&module);
}
