// The converter's number text for its progress lines.
#pragma once
#include <cstdint>

// Decimal text with optional leading zeros into the shared buffers below; width 0 means no
// padding. Returns 0 (and leaves the buffer empty) when the number needs more than width
// characters or width does not fit the buffer. The buffers are shared and unguarded: only
// the process thread formats numbers, never the converter's workers.
inline constexpr int32_t NumberTextSize = 64;
extern char NumberText[NumberTextSize];
extern wchar_t WideNumberText[NumberTextSize];
int32_t NumberToText(int32_t value, int32_t width);
int32_t NumberToWideText(int32_t value, int32_t width);
