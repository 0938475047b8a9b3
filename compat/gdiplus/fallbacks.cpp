// Weak stand-ins for calls another part of compat owns (the shell path test, the module
// handle and the DIB section query). When that part is linked in, its definitions take
// the place of these; until then the picture code links and behaves sensibly on its own.
#include <sys/stat.h>

#include <shlwapi.h>
#include <windows.h>

#include "compat/gdiplus/dib_section.h"
#include "compat/gdiplus/picture.h"

__attribute__((weak)) BOOL WINAPI PathFileExistsW(LPCWSTR path) {
  if (!path) return FALSE;
  gdip::ByteBuffer name;
  if (!gdip::WideToUtf8(path, &name)) return FALSE;
  struct stat info;
  return ::stat(reinterpret_cast<const char*>(name.data), &info) == 0 ? TRUE : FALSE;
}

namespace {
struct HINSTANCE__ ExecutableModule;
}

__attribute__((weak)) HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName) {
  return moduleName ? nullptr : &ExecutableModule;
}

__attribute__((weak)) bool CompatDibSectionInfo(HBITMAP, CompatDibInfo*) { return false; }
