#include <gtest/gtest.h>
#include "input/input.h"
TEST(Input, Builds) { EXPECT_EQ(InputState.KeyboardState.ClearModifiers.load(), 1); }
