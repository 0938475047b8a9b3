#include "app/progress_screen.h"

#include <windows.h>
// The platform's headers name DrawTextW "DrawText"; here that is the font's own routine.
#undef DrawText

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#define PLENWICK_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define PLENWICK_ISATTY(fd) isatty(fd)
#endif

#include "app/number_text.h"
#include "host/close_request.h"
#include "host/frame_buffer.h"
#include "host/host.h"
#include "render/fill.h"
#include "render/span.h"
#include "render/viewport.h"
#include "sprite/font.h"

namespace {

// The progress screen's layout. The panel and the title bar are inset from the screen's
// edges; the title bar holds the title on the left and the progress bar on the right.
constexpr int32_t PanelInset = 4;
constexpr int32_t TitleBarInset = 10;
constexpr int32_t TitleBarBottom = 31;
constexpr int32_t TitleBarRim = 2;  // the title bar's rim around its inside
constexpr int32_t TextLeft = 16;    // left column of the title and of every log line
constexpr int32_t TitleTop = 16;
constexpr int32_t TitleLineY = 17;    // the line's row at the start: the log counts from here
constexpr int32_t LineRight = 312;    // a rewritten log line is erased up to this column
constexpr int32_t RuleBelowLine = 8;  // rows from a line's row down to its rule
constexpr int32_t RuleWidth = AppWidth - 2 * TextLeft;  // as far in from either edge
// The progress bar's rows, and its brackets, one column clear of it on either side.
constexpr int32_t BarTop = 18;
constexpr int32_t BarBottom = 23;
constexpr int32_t BracketWidth = 3;
constexpr int32_t BracketGap = 1;

constexpr Pixel PanelColour = 0xFF373737u;
constexpr Pixel TitleBarColour = 0xFFFF7800u;
constexpr Pixel TitleInsideColour = 0xFFC86400u;
constexpr Pixel BracketColour = 0xFF7F7F7Fu;
constexpr Pixel BarColour = 0xFFFFC864u;
constexpr Pixel EraseColour = 0xFF697D00u;  // the panel's colour over the background
constexpr int32_t TextFlags = 3;            // Add, anchored top-left, lines aligned left

// The screen's state, all of it: the process thread's alone.
struct Screen {
  BitmapFont* font = nullptr;  // the font of every line
  int32_t lineY = TitleLineY;  // top row of the current log line
  bool overwrite = false;      // the next LogLine reuses the current line
} screen;

// Every log line also goes to standard output, so a user at a terminal sees the progress.
// On a terminal the line of the file count is rewritten in place, as on the screen: the
// cursor goes back up to it. Every line is ended at once, so whatever else reaches the
// terminal (a message box without a display, an error) starts on a line of its own.
void EchoLine(const char* text, bool overwrite) {
  static const bool terminal = PLENWICK_ISATTY(1) != 0;
  if (terminal && overwrite) std::fputs("\x1b[A\r\x1b[K", stdout);
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

void EchoLine(const std::string& text) { EchoLine(text.c_str(), false); }

void ErrorBox(const std::wstring& text) {
  ProcessMessageBox(text.c_str(), L" Error:", MB_SETFOREGROUND);
}

void DrawProgressScreen() {
  screen.font = new BitmapFont(L"rtype", nullptr);
  SetUpFrameBuffer();
  ClearViewport();

  FillRect(PanelInset, PanelInset, AppWidth - 1 - PanelInset, AppHeight - 1 - PanelInset,
           PanelColour, Mode::Sub);
  FillRect(TitleBarInset, TitleBarInset, AppWidth - 1 - TitleBarInset, TitleBarBottom,
           TitleBarColour, Mode::Copy);
  const int32_t inside = TitleBarInset + TitleBarRim;
  FillRect(inside, inside, AppWidth - 1 - inside, TitleBarBottom - TitleBarRim, TitleInsideColour,
           Mode::Copy);
  Present();
  screen.font->SetText(TextLeft, TitleTop, TextFlags, "Plenwick : Conversion Utility");
  screen.font->DrawText();
  screen.lineY += LineStep;  // a blank line below the title bar
  DrawProgressFrame();
}

void DrawProgressFrame() {
  const int32_t left = BarLeft - BracketGap - BracketWidth, right = BarLeft + BarWidth + BracketGap;
  FillRect(left, BarTop, left + BracketWidth - 1, BarBottom, BracketColour, Mode::Add);
  FillRect(right, BarTop, right + BracketWidth - 1, BarBottom, BracketColour, Mode::Add);
  Present();
}

void LogLine(const char* text, int32_t pause, int32_t drawTwice) {
  BitmapFont& font = *screen.font;
  const bool overwrite = screen.overwrite;
  if (!overwrite) screen.lineY += LineStep;
  font.SetText(TextLeft, screen.lineY, TextFlags, text);
  if (overwrite) {
    FillRect(font.Rect.Left, font.Rect.Top, LineRight, font.Rect.Bottom, EraseColour, Mode::Copy);
    screen.overwrite = false;
  }
  font.DrawText();
  if (drawTwice != 0) font.DrawText();
  Present();
  EchoLine(text, overwrite);
  if (pause != 0) ProcessSleep(DWORD(pause));
}

void OverwriteNextLine() { screen.overwrite = true; }

void Separator() {
  screen.lineY += SeparatorStep;
  DrawSpan(RowTable[screen.lineY + RuleBelowLine] + TextLeft, ScreenBackground, RuleWidth,
           Mode::Copy);
  Present();
}

int32_t NextBarLength(float* sum, float step) {
  const int32_t length = int32_t(*sum + 0.5f);
  *sum += step;
  return length;
}

void ShowFileDone(int32_t i, float* sum, float step) {
  NumberToText(i + 1);
  const std::string text = std::string("Process File: ") + NumberText;
  const int32_t length = NextBarLength(sum, step);
  FillRect(BarLeft, BarTop, BarLeft + length - 1, BarBottom, BarColour, Mode::Copy);
  screen.overwrite = i > 0;  // the first file starts a new line, later ones replace it
  LogLine(text.c_str(), 0, 1);
}

void ReleaseProgressFont() {
  screen.font->ReleaseGlyphs();
  delete screen.font;
  screen.font = nullptr;
}
