// UTF-8, written and read in one place: the standard-error report here and the platform
// layer's text edge both use these two routines.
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
