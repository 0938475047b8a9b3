// Text at the platform's edge: wide text (UTF-32 here) to and from UTF-8, and Windows
// paths for the file system. Needs nothing else of compat, so the codec fuzzers link it
// alone.
#include <string>

#include "compat/win32/text.h"

namespace compat {

std::string ToUtf8(const wchar_t* text, int length) {
  std::string out;
  if (!text) return out;
  for (int i = 0; length < 0 ? text[i] != 0 : i < length; ++i) {
    uint32_t c = uint32_t(text[i]);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::wstring FromUtf8(const char* text) {
  std::wstring out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (p && *p) {
    uint32_t c = *p++;
    int extra = 0;
    if (c >= 0xF0 && c < 0xF8) {
      c &= 0x07;
      extra = 3;
    } else if (c >= 0xE0) {
      c &= 0x0F;
      extra = 2;
    } else if (c >= 0xC0) {
      c &= 0x1F;
      extra = 1;
    } else if (c >= 0x80) {
      c = 0xFFFD;
    }
    for (; extra > 0; --extra) {
      if ((*p & 0xC0) != 0x80) {
        c = 0xFFFD;
        break;
      }
      c = (c << 6) | (*p++ & 0x3F);
    }
    out += wchar_t(c);
  }
  return out;
}

std::string UnixPath(const wchar_t* path) {
  std::string text = ToUtf8(path);
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

}  // namespace compat
