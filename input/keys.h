// Key codes by name: the window system's virtual-key numbers, which index the key state
// and name the keys of the typed-text record. Letters and digits are their upper-case
// characters ('A'..'Z', '0'..'9'). The host checks each value against the platform's VK_
// name when it is compiled, on both systems.
#pragma once
#include <cstdint>

namespace Key {
inline constexpr int32_t Backspace = 0x08, Tab = 0x09, Clear = 0x0C, Enter = 0x0D;
inline constexpr int32_t Shift = 0x10, Control = 0x11, Alt = 0x12, Pause = 0x13;
inline constexpr int32_t CapsLock = 0x14, Escape = 0x1B, Space = 0x20;
inline constexpr int32_t PageUp = 0x21, PageDown = 0x22, End = 0x23, Home = 0x24;
inline constexpr int32_t Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28;
inline constexpr int32_t Insert = 0x2D, Delete = 0x2E;
inline constexpr int32_t NumpadAdd = 0x6B, NumpadSubtract = 0x6D;
inline constexpr int32_t F1 = 0x70, F2 = 0x71, F3 = 0x72, F4 = 0x73, F5 = 0x74, F6 = 0x75;
inline constexpr int32_t F7 = 0x76, F8 = 0x77, F9 = 0x78, F10 = 0x79, F11 = 0x7A, F12 = 0x7B;
// The punctuation keys of a US layout, by the character on them.
inline constexpr int32_t Semicolon = 0xBA, Equals = 0xBB, Comma = 0xBC, Minus = 0xBD;
inline constexpr int32_t Period = 0xBE, Slash = 0xBF, LeftBracket = 0xDB, Backslash = 0xDC;
inline constexpr int32_t RightBracket = 0xDD, Quote = 0xDE;
}  // namespace Key
