// A program's configuration runs after the framework's own start-up, whatever the order
// in which the linker lays out the objects: the per-load options it sets for its first
// sprite survive the construction of GlobalSprite.
#include <gtest/gtest.h>

#include "sprite/sprite.h"

namespace {

struct Configuration {
  Configuration() {
    ReportLoadFailure = 0;
    NextDotScale = 5;
    NextDotGap = 2;
    NextDotSlant = 3;
    LoadTint = 0xFF808080u;
  }
} configuration;

TEST(StartupOrder, TheConfigurationRunsAfterGlobalSprite) {
  EXPECT_EQ(ReportLoadFailure, 0);
  EXPECT_EQ(NextDotScale, 5);
  EXPECT_EQ(NextDotGap, 2);
  EXPECT_EQ(NextDotSlant, 3);
  EXPECT_EQ(LoadTint, 0xFF808080u);
  // GlobalSprite took the framework's own start-up options, not the application's.
  EXPECT_EQ(GlobalSprite.DotScale, 0);
  EXPECT_EQ(GlobalSprite.DotSlant, 1);
}

}  // namespace
