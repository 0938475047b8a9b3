// Misuse checks of the drawing calls, made in debug builds only (NDEBUG not defined): a
// call that breaks one of the rules below says so once on standard error, naming the call
// and the rule, and then goes on as it would have. Release builds compile the checks out,
// so the drawing calls cost nothing more there.
//
// The rules:
// - Nothing is drawn before there is something to draw into: the frame buffer (made by
//   SetUpFrameBuffer) or a surface. Such a call draws nothing.
// - Drawing belongs to the process thread. A hook on the window's thread that draws races
//   with the process thread over the same pixels and viewport.
//
// Threads: each rule's "said" flag is an atomic word, so two threads breaking the same rule
// at once still say it once; DrawingOnWindowThread is installed by start-up code before
// any other thread exists.
#pragma once

// Installed by the host: true when called on the thread that runs the window and its
// hooks. While it is null the thread rule is not checked.
extern bool (*DrawingOnWindowThread)();

enum class DrawingRule { NoTarget, WindowThread };
// Says that call broke the rule, the first time that rule is broken in the run; true when
// this call said it. Used by the checks below, and by the host for its own drawing calls.
bool ReportDrawingMisuse(DrawingRule rule, const char* call);
// Both rules for one call; in debug builds every drawing call starts with this.
void CheckDrawingCall(const char* call);

#ifndef NDEBUG
#define PLENWICK_CHECK_DRAWING(call) CheckDrawingCall(call)
#else
#define PLENWICK_CHECK_DRAWING(call) ((void)0)
#endif
