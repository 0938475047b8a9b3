// Shared by the input tests: a clean input state and a tiny script of key events.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/memory.h"
#include "input/input.h"
#include "input/text_entry.h"

// The state right after start-up, with the text freed and every setting at its default.
inline void ClearInput() {
  auto zero = [](auto& field) { field.store({}); };
  MouseRecord& m = InputState.MouseState;
  for (auto* f : {&m.ButtonWentDown, &m.ButtonWentUp, &m.Moved, &m.LeftButton, &m.MiddleButton,
                  &m.RightButton, &m.Wheel, &m.MouseX, &m.MouseY, &m.DeltaX, &m.DeltaY})
    zero(*f);
  KeyboardRecord& k = InputState.KeyboardState;
  for (auto* f : {&k.LastKey, &k.AnyKeyUp, &k.AnyKeyDown, &k.KeyBalance, &k.AnyKeyEvent,
                  &k.ClearModifiers, &k.QueueMode, &k.QueueEnabled, &k.QueueCount})
    zero(*f);
  for (int i = 0; i < KeyCount; ++i) {
    zero(k.KeyReleased[i]);
    zero(k.KeyHeld[i]);
    zero(k.KeyBlocked[i]);
    zero(KeyDownNow[i]);
    zero(k.KeyQueue[i].Key);
    zero(k.KeyQueue[i].Up);
  }
  TextEntryRecord& t = TextEntry;
  FreeBuffer(t.TextBuffer.exchange(nullptr));
  for (auto* f : {&t.TextEnabled, &t.FilterCount, &t.CountResetOnKey, &t.WrapStep, &t.JustWrapped,
                  &t.TextAppended})
    zero(*f);
  zero(t.TextLength);
  zero(t.RepeatCount);
  t.Separator = ' ';
  t.WrapWidth = 80;
  t.WrapCountdown = 80;
  for (int i = 0; i < 256; ++i) {
    zero(t.FilterNames[i]);
    zero(t.RecordKeyDown[i]);
    zero(t.RecordKeyUp[i]);
  }
  zero(t.OnKeyEvent);
  zero(t.OnTextAppended);
  GrowText = GrowBuffer;
}

// Runs a script of space-separated steps: "Da" / "D65" key-down (a letter stands for its
// key code), "Ua" key-up, ":w" after either gives a weight, "R" ResetInput, "B65" blocks a
// key, "C" sets ClearModifiers.
inline void RunKeys(const std::string& script) {
  std::istringstream in(script);
  std::string step;
  while (in >> step) {
    const char op = step[0];
    if (op == 'R') {
      ResetInput();
      continue;
    }
    if (op == 'C') {
      InputState.KeyboardState.ClearModifiers = 1;
      continue;
    }
    const size_t colon = step.find(':');
    const std::string code =
        step.substr(1, colon == std::string::npos ? std::string::npos : colon - 1);
    const int32_t key = std::isalpha(static_cast<unsigned char>(code[0]))
                            ? std::toupper(static_cast<unsigned char>(code[0]))
                            : std::atoi(code.c_str());
    const int32_t weight = colon == std::string::npos ? 0 : std::atoi(step.c_str() + colon + 1);
    if (op == 'D')
      KeyDown(key, weight);
    else if (op == 'U')
      KeyUp(key, weight);
    else if (op == 'B')
      InputState.KeyboardState.KeyBlocked[key & 0xFF] = 1;
    else
      ADD_FAILURE() << "bad step " << step;
  }
}

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearInput(); }
  void TearDown() override { ClearInput(); }
};
