/*
 * Tests an entry by its folder attribute first, then compares the last four characters of its name
 * with the extension.
 */
#include "app/listing.h"

#include <windows.h>

#include <cwchar>

bool ListedPicture(const wchar_t* name, uint32_t attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  static constexpr wchar_t Extension[] = L".png";
  constexpr size_t ExtensionLength = sizeof Extension / sizeof Extension[0] - 1;
  const size_t length = std::wcslen(name);
  // A shorter name would put end before the name's first character; a bare ".png" passes.
  if (length < ExtensionLength) return false;
  const wchar_t* end = name + length - ExtensionLength;
  // ASCII folding only: no other letter may stand for one of these.
  for (size_t i = 0; i < ExtensionLength; ++i) {
    const wchar_t c = end[i] >= L'A' && end[i] <= L'Z' ? wchar_t(end[i] - L'A' + L'a') : end[i];
    if (c != Extension[i]) return false;
  }
  return true;
}
