/*
 * Reports broken drawing rules on standard error, once per rule. CheckDrawingCall tests both rules
 * and ReportDrawingMisuse claims the rule's flag before printing.
 */
#include "render/misuse.h"

#include <atomic>
#include <cstdio>

#include "render/viewport.h"

bool (*DrawingOnWindowThread)() = nullptr;

namespace {
// Indexed by DrawingRule, so its size must cover every enumerator.
std::atomic<int32_t> Said[2]{};

const char* RuleText(DrawingRule rule) {
  switch (rule) {
    case DrawingRule::NoTarget:
      return "draws before the frame buffer (or a surface) exists, so it draws nothing: call "
             "SetUpFrameBuffer first, once WindowCreated is 1";
    case DrawingRule::WindowThread:
      return "draws on the window's thread (from a hook), racing with the process thread over "
             "the same pixels: draw in ProcessFunction and hand the hook's news over through "
             "atomics";
  }
  // Keeps the result non-null for the %s in the report, whatever value is passed.
  return "";
}
}  // namespace

bool ReportDrawingMisuse(DrawingRule rule, const char* call) {
  if (Said[int(rule)].exchange(1) != 0) return false;
  std::fprintf(stderr, "Plenwick debug check: %s %s (said once).\n", call, RuleText(rule));
  std::fflush(stderr);
  return true;
}

void CheckDrawingCall(const char* call) {
  // Does not return after a report, so one call can report both rules.
  if (Viewport.PixelBase == nullptr) ReportDrawingMisuse(DrawingRule::NoTarget, call);
  if (DrawingOnWindowThread && DrawingOnWindowThread())
    ReportDrawingMisuse(DrawingRule::WindowThread, call);
}
