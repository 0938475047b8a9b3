// The running test once more in a process of its own: a fresh heap that no earlier test
// has shaped or left blocks in, and limits that end with it.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace testsupport {

// The variable that tells the test it runs alone, and its value there ("" outside).
inline constexpr char AloneVariable[] = "PLENWICK_TEST_ALONE";
inline std::string AloneValue() {
  const char* value = std::getenv(AloneVariable);
  return value ? value : "";
}

// Runs the current test again with AloneVariable=value (not empty) in its environment;
// true when it passed there. quiet: its output is dropped.
inline bool PassesAlone(const std::string& value, bool quiet = false) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string command = std::string(AloneVariable) + "=" + value + " /proc/" +
                        std::to_string(getpid()) +
                        "/exe --gtest_filter=" + test->test_suite_name() + "." + test->name();
  if (quiet) command += " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace testsupport
