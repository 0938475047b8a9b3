/*
 * Checks how SDL keys become Windows virtual-key codes by passing a table of scancode and keycode
 * pairs through compat::VirtualKeyFor and comparing each result with the expected code.
 */
#include <gtest/gtest.h>

#include "display_keys.h"

namespace {

TEST(Keys, SdlKeysBecomeWindowsVirtualKeys) {
  struct Case {
    SDL_Scancode scancode;
    // Letters follow this symbol and not the key's position: the Q scancode with SDLK_a must give
    // 0x41, the code of A.
    SDL_Keycode symbol;
    // Left and right are not told apart: right Shift expects the plain 16. Return and keypad Enter
    // share 0x0D, and 0 is the answer for Mute, which gets no code.
    int vk;
  } cases[] = {
      // clang-format off
      {SDL_SCANCODE_A, SDLK_a, 0x41},         {SDL_SCANCODE_Q, SDLK_a, 0x41},  // layout letter
      {SDL_SCANCODE_Z, SDLK_z, 0x5A},         {SDL_SCANCODE_0, SDLK_0, 0x30},
      {SDL_SCANCODE_9, SDLK_9, 0x39},         {SDL_SCANCODE_F1, SDLK_F1, 0x70},
      {SDL_SCANCODE_F12, SDLK_F12, 0x7B},     {SDL_SCANCODE_LEFT, SDLK_LEFT, 0x25},
      {SDL_SCANCODE_DOWN, SDLK_DOWN, 0x28},   {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 16},
      {SDL_SCANCODE_LCTRL, SDLK_LCTRL, 17},   {SDL_SCANCODE_RALT, SDLK_RALT, 18},
      {SDL_SCANCODE_PAUSE, SDLK_PAUSE, 19},   {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0x1B},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, 0x0D}, {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0x0D},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, 0x20}, {SDL_SCANCODE_DELETE, SDLK_DELETE, 0x2E},
      {SDL_SCANCODE_KP_0, SDLK_KP_0, 0x60},   {SDL_SCANCODE_KP_1, SDLK_KP_1, 0x61},
      {SDL_SCANCODE_KP_9, SDLK_KP_9, 0x69},   {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 0x6F},
      {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0xBA}, {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, 0xDE},
      {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, 0xDB}, {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, 0xC0},
      {SDL_SCANCODE_MUTE, SDLK_MUTE, 0},
      // clang-format on
  };
  for (const Case& c : cases)
    EXPECT_EQ(compat::VirtualKeyFor(c.scancode, c.symbol), c.vk) << SDL_GetScancodeName(c.scancode);
}

}  // namespace
