// The converter's progress screen: a 320 x 174 window with a framed title bar, a log of a
// few lines and a progress bar. Every log line also goes to standard output. For the
// process thread only, which draws and presents; the screen's state lives in its source.
#pragma once
#include <cstdint>
#include <string>

inline constexpr int32_t AppWidth = 320;  // window size given to SetScreenSize
inline constexpr int32_t AppHeight = 174;

inline constexpr int32_t LineStep = 18;       // rows from one log line to the next
inline constexpr int32_t SeparatorStep = 12;  // rows added to the line's row before each rule
inline constexpr int32_t BarLeft = 204;       // left column of the progress bar, in its brackets
inline constexpr int32_t BarWidth = 95;       // its length once every file is done
inline constexpr int32_t LinePause = 750;  // milliseconds "Process Started:" and the count stay up

// The window's colour outside the panel.
inline constexpr uint32_t ScreenBackground = 0xFFA0B400u;

// Loads the font, makes the frame buffer and draws the panel, the title and the bar's
// brackets.
void DrawProgressScreen();
void DrawProgressFrame();  // the bar's brackets, then a present
// A log line: a new line below the last, or the last one rewritten (the next line after
// OverwriteNextLine); drawn twice for bolder strokes; then a present and the pause.
void LogLine(const char* text, int32_t pause, int32_t drawTwice);
void OverwriteNextLine();
void Separator();  // the rule below the current line, then a present
// The progress of file i (from 0) of a run whose bar grows by step a file: the bar up to
// the running sum, and "Process File: " with the count, rewritten in place after the first.
void ShowFileDone(int32_t i, float* sum, float step);
// The font's glyphs go; the screen stays as it was last presented.
void ReleaseProgressFont();

// The progress bar's length after each file: the running sum of BarWidth / count in single
// precision, rounded; sum is advanced by one step.
int32_t NextBarLength(float* sum, float step);

// A line on standard output only, below the log's lines (the screen has no room for it).
void EchoLine(const std::string& text);

// The converter's error box (caption " Error:") on the window.
void ErrorBox(const std::wstring& text);
