// A host window driven in this process, without display: the window procedure under test
// with the framework's globals put back to their defaults before each test.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/frame_buffer.h"
#include "host/host.h"
#include "host/process.h"
#include "host/timers.h"
#include "host/window.h"
#include "input/input.h"
#include "render/viewport.h"
#include "win32/compat.h"

// What hooks and boxes saw, in order.
extern std::vector<std::string> Events;
// UTF-8 of wide text, as the box records it.
std::string Narrow(const wchar_t* text);

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Creates the main window through the host's own class (WM_CREATE sets MainWindow).
  HWND CreateMainWindow(int width = 320, int height = 174);
  // Dispatches whatever is queued now; with until, keeps dispatching (and waiting) until
  // it returns true.
  void Pump(bool (*until)() = nullptr);
};
