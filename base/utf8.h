// UTF-8, written and read in one place: the standard-error report, the converter's log and
// the platform layer's text edge all use these routines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Appends the UTF-8 form of code point c (at most U+10FFFF; the caller replaces anything
// UTF-8 cannot carry).
void AppendUtf8(std::string& out, uint32_t c);

// The length of the valid UTF-8 sequence at text (1..4) and its code point; 0 when the
// bytes there are no valid sequence (overlong, surrogate, above U+10FFFF, a lead byte C0,
// C1 or F5..FF, a stray continuation byte, or cut short by the end).
size_t DecodeUtf8(const unsigned char* text, size_t size, uint32_t* codePoint);

// Wide text (UTF-16 on Windows, UTF-32 elsewhere) as UTF-8 to be shown; a lone surrogate
// or a value UTF-8 cannot carry shows as U+FFFD.
std::string WideToUtf8(const wchar_t* text);
inline std::string WideToUtf8(const std::wstring& text) { return WideToUtf8(text.c_str()); }
