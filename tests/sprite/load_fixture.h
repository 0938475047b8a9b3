// What every test that loads pictures through sprites shares: the runtime errors a test
// causes are recorded in Reports, and by the test's end every codec session a load took is
// given back.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/runtime_error.h"
#include "imageio/imageio.h"

namespace sprite_test {

inline std::vector<std::wstring> Reports;
inline void Record(const wchar_t* text) { Reports.emplace_back(text); }

class LoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reports.clear();
    RuntimeErrorHook = Record;
  }
  void TearDown() override {
    RuntimeErrorHook = nullptr;
    EXPECT_EQ(SessionCount, 0) << "every session taken by a load is given back";
  }
};

}  // namespace sprite_test
