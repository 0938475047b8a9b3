// Every compat test runs without display and leaves standard input alone.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "win32/compat.h"

namespace {
struct Environment : ::testing::Environment {
  void SetUp() override {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    CompatUseTerminalKeyboard(0);
  }
};
const auto* environment = ::testing::AddGlobalTestEnvironment(new Environment);
}  // namespace
