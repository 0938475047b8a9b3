// The converter's number text for its progress lines.
#pragma once
#include <cstdint>

// Decimal text into the shared buffers below. The buffers are shared and unguarded: only
// the process thread formats numbers, never the converter's workers.
inline constexpr int32_t NumberTextSize = 64;
extern char NumberText[NumberTextSize];
extern wchar_t WideNumberText[NumberTextSize];
void NumberToText(int32_t value);
void NumberToWideText(int32_t value);
