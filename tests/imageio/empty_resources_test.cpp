// A program whose manifest is missing: it has a resource table with nothing in it.
#include <gtest/gtest.h>

#include <windows.h>

#include "imageio/imageio.h"

namespace {

TEST(EmptyResources, NothingIsFoundAndLoadsFallToFiles) {
  EXPECT_EQ(FindResourceW(nullptr, L"PICTURE", L"BINARYDATA"), nullptr);
  EXPECT_EQ(FindResourceW(nullptr, L"RTYPE", L"BINARYDATA"), nullptr);
  AcquireGdiplus();
  EXPECT_EQ(LoadCurrentBitmap(L"RTYPE", 1), 0);
  EXPECT_EQ(LoadCurrentBitmap(L"RTYPE", -1), 0);  // no resource, no file
  ReleaseGdiplus();
}

}  // namespace
