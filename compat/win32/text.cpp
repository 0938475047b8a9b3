// Text at the platform's edge: display text and the reversible name mapping on base's
// strict UTF-8 codec, Windows paths for the file system and the one case-folding rule.
// Needs nothing else of compat, so the codec fuzzers link it alone (with base).
#include "compat/win32/text.h"

#include <cstring>

#include "base/utf8.h"

namespace compat {

namespace {

bool IsSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsEscapedByte(uint32_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// The one walk over UTF-8 bytes, for display text and the name mapping alike: a valid
// sequence goes to code, which takes it (true) or refuses it (false); otherwise the byte
// there goes to stray and the walk goes on at the next byte, so what is left of a bad or
// refused sequence (continuation bytes) goes to stray byte by byte. What a stray byte
// becomes is the caller's rule; AppendUtf8 is the one way back.
template <typename Code, typename Stray>
void WalkUtf8(const char* text, size_t size, Code code, Stray stray) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < size) {
    uint32_t c;
    const size_t n = DecodeUtf8(p + i, size - i, &c);
    if (n != 0 && code(c)) {
      i += n;
    } else {
      stray(p[i]);
      ++i;
    }
  }
}

}  // namespace

std::wstring FromUtf8(const char* text, size_t size) {
  std::wstring out;
  WalkUtf8(
      text, size,
      [&](uint32_t c) {
        out += wchar_t(c);
        return true;
      },
      [&](unsigned char) { out += wchar_t(0xFFFD); });
  return out;
}

std::wstring FromUtf8(const char* text) { return text ? FromUtf8(text, std::strlen(text)) : L""; }

std::string ToUtf8(const wchar_t* text, int length) {
  std::string out;
  if (!text) return out;
  for (int i = 0; length < 0 ? text[i] != 0 : i < length; ++i) {
    uint32_t c = uint32_t(text[i]);
    if (c == uint32_t(EscapedBackslash))
      c = '\\';
    else if (c > 0x10FFFF || IsSurrogate(c))
      c = 0xFFFD;
    AppendUtf8(out, c);
  }
  return out;
}

std::wstring WideFromUnix(const char* bytes, size_t size) {
  std::wstring out;
  WalkUtf8(
      bytes, size,
      [&](uint32_t c) {
        if (c == uint32_t(EscapedBackslash)) return false;  // the real U+F05C: keep its bytes
        out += c == '\\' ? EscapedBackslash : wchar_t(c);
        return true;
      },
      // Never below 0x80: ASCII is valid.
      [&](unsigned char byte) { out += wchar_t(EscapedByteFirst - 0x80 + byte); });
  return out;
}

wchar_t FoldCase(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return wchar_t(c + 32);
  if (c >= 0x0410 && c <= 0x042F) return wchar_t(c + 32);  // Cyrillic capitals
  if (c >= 0x0400 && c <= 0x040F) return wchar_t(c + 80);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return wchar_t(c + 32);
  return c;
}

bool UnixPath(const wchar_t* path, std::string* out) {
  std::string bytes;
  for (const wchar_t* p = path; p && *p; ++p) {
    const uint32_t c = uint32_t(*p);
    if (c == '\\') {
      bytes += '/';
    } else if (c == uint32_t(EscapedBackslash)) {
      bytes += '\\';
    } else if (IsEscapedByte(c)) {
      bytes += char(c - EscapedByteFirst + 0x80);
    } else if (c > 0x10FFFF || IsSurrogate(c)) {
      return false;
    } else {
      AppendUtf8(bytes, c);
    }
  }
  *out = std::move(bytes);
  return true;
}

// One star at a time: on a mismatch the last star takes one more character, which is
// enough for * and ? (no star needs to give back what an earlier one took).
bool WildcardMatches(const wchar_t* pattern, const wchar_t* name) {
  const wchar_t* star = nullptr;
  const wchar_t* resume = nullptr;
  while (*name) {
    if (*pattern == L'*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == L'?' || (*pattern && FoldCase(*pattern) == FoldCase(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == L'*') ++pattern;
  return *pattern == 0;
}

}  // namespace compat
