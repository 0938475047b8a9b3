// The system's own words for its error codes.
#pragma once
#include <cstdint>
#include <string>

// The system's text for an error code, on one line ("Access is denied."); a number when it
// has none.
std::wstring SystemErrorText(uint32_t code);
